// The application's windows. Any thread may use them: a call is carried to the window thread and
// waits for it, so never make one while holding a lock that a window or exit handler takes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"

namespace murel {

// In pixels at a scale factor of 1.
struct LogicalSize {
  double width = 0;
  double height = 0;
};

struct PhysicalSize {
  int width = 0;
  int height = 0;
};

struct Colour {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

// Every window is resizable, opens centred, shows the embedded page and takes no dropped files.
struct WindowSpec {
  std::string label{};
  std::string title = "Murel";
  LogicalSize size{};
  LogicalSize minimum_size{};
  bool decorated = false;
  bool visible = false;
  Colour background{14, 15, 18};
};

// An HWND or an X11 window id; 0 for a window that is only a record.
using NativeWindowHandle = uintptr_t;

// Outlives the window that it names; its operations then fail.
class Window {
 public:
  virtual ~Window() = default;

  // Known from the start, so asking does not wait.
  virtual NativeWindowHandle native_handle() const = 0;

  [[nodiscard]] virtual Result<bool> is_visible() const = 0;
  [[nodiscard]] virtual Result<double> scale_factor() const = 0;
  [[nodiscard]] virtual Result<PhysicalSize> inner_size() const = 0;
  [[nodiscard]] virtual Result<> set_size(LogicalSize size) = 0;
  [[nodiscard]] virtual Result<> show() = 0;
  [[nodiscard]] virtual Result<> focus() = 0;
  // Asks, and returns at once; the window goes on the window thread's next turn.
  [[nodiscard]] virtual Result<> close() = 0;
  // While on, a page that leaves a script unanswered for about a second is taken for hung, as is
  // one that does not answer at once after the player pressed the key that frees the mouse (see
  // AppConfig). Does not wait.
  virtual void watch_page(bool on) = 0;
};

class WindowManager {
 public:
  virtual ~WindowManager() = default;

  // Null when there is none. Does not wait.
  virtual std::shared_ptr<Window> find_window(std::string_view label) = 0;
  [[nodiscard]] virtual Result<std::shared_ptr<Window>> create_window(const WindowSpec& spec) = 0;
};

}  // namespace murel
