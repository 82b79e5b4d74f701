// A native window that is only its page, for the host's tests: each test says what its page does
// with what it is sent and asked.
#pragma once

#include "host/backend.h"

namespace murel::test {

struct FramelessWindow : NativeWindow {
  NativeWindowHandle handle() const override { return 0; }
  bool is_visible() const override { return false; }
  double scale_factor() const override { return 1; }
  PhysicalSize inner_size() const override { return {}; }
  void set_size(LogicalSize /*size*/) override {}
  void show() override {}
  void focus() override {}
  void minimize() override {}
  void toggle_maximize() override {}
  void start_dragging() override {}
  void start_resizing(WindowEdge /*edge*/) override {}
};

}  // namespace murel::test
