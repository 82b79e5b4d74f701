#include "app/serial/firmware_load.h"

#include <algorithm>

#include "app/serial/log.h"
#include "base/numbers.h"
#include "base/text.h"

namespace murel {
namespace {

constexpr std::string_view kPrefix = "LOAD:";
constexpr uint8_t kWindowsToChange = 3;

struct LoadValue {
  std::string_view wire_key;
  std::string_view json_key;
  uint32_t FirmwareLoad::*member;
};

constexpr std::array<LoadValue, 12> kValues{{
    {"p50", "loopP50Us", &FirmwareLoad::loop_p50_us},
    {"p95", "loopP95Us", &FirmwareLoad::loop_p95_us},
    {"p99", "loopP99Us", &FirmwareLoad::loop_p99_us},
    {"max", "loopMaxUs", &FirmwareLoad::loop_max_us},
    {"vwater", "vendorWater", &FirmwareLoad::vendor_water},
    {"hwater", "hidAWater", &FirmwareLoad::hid_a_water},
    {"mwater", "mouseWater", &FirmwareLoad::mouse_water},
    {"vdrop", "vendorDrops", &FirmwareLoad::vendor_drops},
    {"csup", "cursorSuperseded", &FirmwareLoad::cursor_superseded},
    {"resync", "resync", &FirmwareLoad::resync},
    {"haov", "hidAOverflow", &FirmwareLoad::hid_a_overflow},
    {"mbov", "mouseOverflow", &FirmwareLoad::mouse_overflow},
}};

std::string loss_fields(unsigned windows, const FirmwareLoad& load) {
  return fmt::format("windows={} vdrop={} haov={} hida_water={} vendor_water={}", windows,
                     load.vendor_drops, load.hid_a_overflow, load.hid_a_water, load.vendor_water);
}

}  // namespace

void FirmwareLoad::describe(Fields& fields) {
  fields.add("line", line);
  fields.add("ageMs", age_ms);
  for (const LoadValue& value : kValues) {
    fields.add(value.json_key, this->*value.member);
  }
}

std::optional<FirmwareLoad> serial_load_parse(std::string_view line) {
  line = trim(line);
  if (!line.starts_with(kPrefix)) {
    return std::nullopt;
  }
  FirmwareLoad load{.line = std::string(line)};
  for (const std::string_view word : split_words(line.substr(kPrefix.size()))) {
    const std::vector<std::string_view> sides = split(word, '=');
    const auto known = std::ranges::find(kValues, sides[0], &LoadValue::wire_key);
    if (sides.size() == 2 && known != kValues.end()) {
      load.*known->member = parse_integer<uint32_t>(sides[1]).value_or(load.*known->member);
    }
  }
  return load;
}

void TouchMoveClamp::count_window(const FirmwareLoad& load, LogRate& log_rate) {
  // A total that has gone down means that the firmware restarted.
  const bool lost = previous_ && (load.vendor_drops > previous_->vendor_drops ||
                                  load.hid_a_overflow > previous_->hid_a_overflow);
  previous_ = load;
  loss_streak_ = lost ? saturating_add(loss_streak_, 1) : 0;
  clean_streak_ = lost ? 0 : saturating_add(clean_streak_, 1);
  if (lost) {
    const std::string logged = fmt::format("esp32 firmware dropped frames in this window {}",
                                           loss_fields(loss_streak_, load));
    if (log_rate.admit_line(logged.size())) {
      kSerialLog.caused_by_peer().warn("{}", logged);
    }
  }
}

void TouchMoveClamp::track(const FirmwareLoad& load, bool clamp_enabled, LogRate& loss_rate,
                           LogRate& change_rate) {
  count_window(load, loss_rate);
  if (clamped_ && !clamp_enabled) {
    clamped_ = false;
    if (change_rate.admit(kSerialLog)) {
      kSerialLog.caused_by_peer().info(
          "released ESP32 touch move clamp: disabled in settings to_hz={}", kTouchMoveBaseHz);
    }
  } else if (clamped_ && clean_streak_ >= kWindowsToChange) {
    clamped_ = false;
    if (change_rate.admit(kSerialLog)) {
      kSerialLog.caused_by_peer().info(
          "released ESP32 touch move clamp: no frame loss to_hz={} windows={}", kTouchMoveBaseHz,
          unsigned{clean_streak_});
    }
  } else if (!clamped_ && clamp_enabled && loss_streak_ >= kWindowsToChange) {
    clamped_ = true;
    if (change_rate.admit(kSerialLog)) {
      kSerialLog.caused_by_peer().warn(
          "clamped ESP32 touch move cadence: sustained firmware frame loss from_hz={} to_hz={} {}",
          kTouchMoveBaseHz, kTouchMoveClampedHz, loss_fields(loss_streak_, load));
    }
  }
}

void TouchMoveClamp::release() {
  if (std::exchange(clamped_, false)) {
    loss_streak_ = 0;
    kSerialLog.info("released ESP32 touch move clamp on request to_hz={}", kTouchMoveBaseHz);
  }
}

}  // namespace murel
