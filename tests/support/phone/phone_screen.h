// The simulated phone's displays: how it describes them, and where a touch comes to lie on them.
#pragma once

#include <functional>
#include <optional>

#include "base/json.h"

namespace murel::test {

struct ScreenSpot {
  double x = 0;
  double y = 0;
};

struct PhoneScreen {
  static constexpr int kMonitorId = 2;

  // A panel of 1080 × 2400, alone or mirrored with black bars onto a monitor of 1920 × 1080.
  bool mirrored_to_monitor = false;
  // In degrees.
  int rotation = 0;
  // A fault of the phone: what it makes of a touch, from 0 to 1 across its picture.
  std::function<ScreenSpot(ScreenSpot)> distort = [](ScreenSpot point) { return point; };

  ScreenSpot picture_size() const;
  Json display_state(uint64_t epoch) const;
  // From 0 to 1 across the touch device, to the picture's pixels. None on a black bar.
  std::optional<ScreenSpot> landing(ScreenSpot touch) const;
};

}  // namespace murel::test
