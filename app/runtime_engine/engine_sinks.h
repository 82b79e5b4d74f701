// What leaves the engine for the phone. app/shell/ connects the sinks to the HID session and the
// cursor stream; both are called on the engine thread, and neither may wait.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "base/bytes.h"

namespace murel {

inline constexpr size_t kFingerCount = 10;
inline constexpr uint32_t kMaxTouchCoordinate = 32767;

// One change of one contact, in the phone's own orientation.
struct TouchReport {
  bool tip = false;
  uint8_t contact_id = 0;
  uint32_t x = 0;
  uint32_t y = 0;
  // The contacts that are down once this report is applied.
  uint8_t count = 0;

  // As the HID session takes it.
  constexpr std::array<uint8_t, 11> bytes() const {
    std::array<uint8_t, 11> report{static_cast<uint8_t>(tip), contact_id};
    write_le(report, 2, x);
    write_le(report, 6, y);
    report[10] = count;
    return report;
  }

  bool operator==(const TouchReport&) const = default;
};

struct EngineSinks {
  std::function<void(const TouchReport&)> touch = [](const TouchReport&) {};
  // In percent of the phone's screen.
  std::function<void(double x, double y)> cursor = [](double, double) {};
};

}  // namespace murel
