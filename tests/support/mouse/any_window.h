// A window manager in which every label names the same window, which is nothing but a handle.
#pragma once

#include "host/window.h"

namespace murel::test {

class AnyWindow final : public WindowManager {
 public:
  explicit AnyWindow(NativeWindowHandle handle) : window_(std::make_shared<Bare>(handle)) {}

  std::shared_ptr<Window> find_window(std::string_view /*label*/) override { return window_; }
  Result<std::shared_ptr<Window>> create_window(const WindowSpec& /*spec*/) override {
    return window_;
  }

 private:
  struct Bare final : Window {
    explicit Bare(NativeWindowHandle native) : handle(native) {}

    NativeWindowHandle native_handle() const override { return handle; }
    Result<bool> is_visible() const override { return true; }
    Result<double> scale_factor() const override { return 1; }
    Result<PhysicalSize> inner_size() const override { return PhysicalSize{}; }
    Result<> set_size(LogicalSize /*size*/) override { return {}; }
    Result<> show() override { return {}; }
    Result<> focus() override { return {}; }
    Result<> close() override { return {}; }
    void watch_page(bool /*on*/) override {}

    NativeWindowHandle handle;
  };

  const std::shared_ptr<Window> window_;
};

}  // namespace murel::test
