// The bridge's "LOAD:" status lines, and the clamp that they drive: while the firmware keeps
// dropping frames, touch moves go out at half the rate.
#pragma once

#include "base/json_record.h"
#include "base/log_rate.h"

namespace murel {

inline constexpr uint32_t kTouchMoveBaseHz = 500;
inline constexpr uint32_t kTouchMoveClampedHz = 250;

struct FirmwareLoad {
  std::string line{};
  uint64_t age_ms = 0;
  uint32_t loop_p50_us = 0;
  uint32_t loop_p95_us = 0;
  uint32_t loop_p99_us = 0;
  uint32_t loop_max_us = 0;
  uint32_t vendor_water = 0;
  uint32_t hid_a_water = 0;
  uint32_t mouse_water = 0;
  // The drops and overflows are running totals.
  uint32_t vendor_drops = 0;
  uint32_t cursor_superseded = 0;
  uint32_t resync = 0;
  uint32_t hid_a_overflow = 0;
  uint32_t mouse_overflow = 0;

  void describe(Fields& fields);
};

// None for a line of another kind.
std::optional<FirmwareLoad> serial_load_parse(std::string_view line);

// Each status line is one window. Not thread-safe.
class TouchMoveClamp {
 public:
  // The board decides how often this comes, so its lines of loss go out at `loss_rate`, and the
  // clamp's changes at `change_rate`, which no loss can use up.
  void track(const FirmwareLoad& load, bool clamp_enabled, LogRate& loss_rate,
             LogRate& change_rate);
  void release();
  bool clamped() const { return clamped_; }

 private:
  void count_window(const FirmwareLoad& load, LogRate& log_rate);

  std::optional<FirmwareLoad> previous_;
  bool clamped_ = false;
  uint8_t loss_streak_ = 0;
  uint8_t clean_streak_ = 0;
};

}  // namespace murel
