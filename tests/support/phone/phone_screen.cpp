#include "tests/support/phone/phone_screen.h"

#include <algorithm>

namespace murel::test {
namespace {

constexpr ScreenSpot kPanel{1080, 2400};
constexpr ScreenSpot kMonitor{1920, 1080};

// The touch device spans the monitor, and the picture stands in its middle.
ScreenSpot from_monitor(ScreenSpot touch, ScreenSpot picture) {
  const double zoom = std::min(kMonitor.x / picture.x, kMonitor.y / picture.y);
  return {0.5 + (touch.x - 0.5) * kMonitor.x / (picture.x * zoom),
          0.5 + (touch.y - 0.5) * kMonitor.y / (picture.y * zoom)};
}

// The touch device is fixed to the panel while the picture turns.
ScreenSpot from_panel(ScreenSpot touch, int rotation) {
  for (int turned = 0; turned < rotation; turned += 90) {
    touch = {touch.y, 1 - touch.x};
  }
  return touch;
}

}  // namespace

ScreenSpot PhoneScreen::picture_size() const {
  return rotation % 180 == 0 ? kPanel : ScreenSpot{kPanel.y, kPanel.x};
}

Json PhoneScreen::display_state(uint64_t epoch) const {
  Json state = Json::object({{"topologyEpoch", epoch},
                             {"topologyKind", mirrored_to_monitor ? "mirror" : "internal"},
                             {"defaultDisplay", Json::object({{"rotation", rotation}})},
                             {"effectiveSizeTrust", "trusted"},
                             {"effectiveLogicalWidth", picture_size().x},
                             {"effectiveLogicalHeight", picture_size().y},
                             {"nativeWidth", kPanel.x},
                             {"nativeHeight", kPanel.y}});
  if (mirrored_to_monitor) {
    state.set("targetDisplayId", kMonitorId);
    state.set("externalDisplays", Json::array({Json::object({{"displayId", kMonitorId},
                                                             {"physicalWidth", kMonitor.x},
                                                             {"physicalHeight", kMonitor.y},
                                                             {"logicalWidth", kMonitor.x},
                                                             {"logicalHeight", kMonitor.y}})}));
  }
  return state;
}

std::optional<ScreenSpot> PhoneScreen::landing(ScreenSpot touch) const {
  const ScreenSpot picture = picture_size();
  const ScreenSpot point =
      distort(mirrored_to_monitor ? from_monitor(touch, picture) : from_panel(touch, rotation));
  if (std::min(point.x, point.y) < 0 || std::max(point.x, point.y) > 1) {
    return std::nullopt;
  }
  return ScreenSpot{point.x * picture.x, point.y * picture.y};
}

}  // namespace murel::test
