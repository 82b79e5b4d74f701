// The mouse's own counts from XInput2, with a pointer grab to keep its clicks from the windows.
#pragma once

#include <mutex>

#include "linux/x_connection.h"
#include "pal/pointer.h"

namespace murel {

// Which connection reads the mouse now. Any thread may use it.
class XRawRegistration {
 public:
  [[nodiscard]] Result<> take(const std::shared_ptr<XConnection>& x);
  void end();
  // False when the grab should be tried again: it is refused while a button is held.
  bool grab(const XConnection& x, xcb_window_t window);

 private:
  void end_locked();

  std::mutex mutex_;
  std::shared_ptr<XConnection> holder_;
};

std::unique_ptr<RawMouse> make_x_raw_mouse(std::shared_ptr<XConnection> x, xcb_window_t target,
                                           XRawRegistration& registration);

}  // namespace murel
