// The system's mouse pointer: where it is, where it may go, and the mouse's own counts before any
// acceleration. Coordinates are the screen's physical pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

namespace murel {

// An HWND or an X11 window id; 0 names no window.
using WindowId = uintptr_t;

struct ScreenPoint {
  int32_t x = 0;
  int32_t y = 0;

  bool operator==(const ScreenPoint&) const = default;
};

// `right` and `bottom` lie just outside.
struct ScreenRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  int64_t width() const { return int64_t{right} - left; }
  int64_t height() const { return int64_t{bottom} - top; }
  bool is_valid() const { return width() > 0 && height() > 0; }
  bool operator==(const ScreenRect&) const = default;
};

struct RawMouseSample {
  // For the left, right, middle, back and forward buttons in turn: a bit for "down", then "up".
  static constexpr uint16_t down_flag(int button) { return uint16_t(1U << (2 * button)); }
  static constexpr uint16_t up_flag(int button) { return uint16_t(2U << (2 * button)); }
  static constexpr uint16_t kWheelFlag = 0x0400;
  static constexpr int16_t kWheelNotch = 120;

  // From a tablet or a remote desktop: the next two are then a position.
  bool absolute = false;
  int32_t dx = 0;
  int32_t dy = 0;
  uint16_t button_flags = 0;
  // Positive away from the user.
  int16_t wheel_delta = 0;
};

// Made, used and destroyed on one thread.
class RawMouse {
 public:
  virtual ~RawMouse() = default;

  // Takes over the process's one registration. While that lasts, the application's windows get no
  // ordinary mouse input.
  [[nodiscard]] virtual Result<> register_input() = 0;
  // Returns when the thread is asked to stop, at once if it already was.
  virtual void read_samples(const std::function<void(const RawMouseSample&)>& on_sample) = 0;
  virtual WindowId window() const = 0;
};

// Any thread may use it. Where the system cannot say, the answer is none.
class PointerSystem {
 public:
  static constexpr uint32_t kStandardDpi = 96;

  static std::unique_ptr<PointerSystem> of_system();
  virtual ~PointerSystem() = default;

  virtual std::optional<ScreenRect> client_area(WindowId window) = 0;
  virtual uint32_t dpi(WindowId window) = 0;
  virtual WindowId foreground_window() = 0;

  // None frees the pointer.
  [[nodiscard]] virtual Result<> clip(std::optional<ScreenRect> rect) = 0;
  // The whole screen while the pointer is free.
  virtual std::optional<ScreenRect> current_clip() = 0;
  virtual std::optional<ScreenPoint> position() = 0;
  virtual void move_to(ScreenPoint point) = 0;

  // `target` is the window that the input is read for.
  [[nodiscard]] virtual Result<std::unique_ptr<RawMouse>> open_raw_mouse(
      const std::string& window_class, WindowId target) = 0;
  // Ends the registration, whoever holds it.
  [[nodiscard]] virtual Result<> unregister_raw_mouse() = 0;
};

}  // namespace murel
