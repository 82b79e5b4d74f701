// The Window that any thread may hold, over the NativeWindow that only the window thread may touch.
#pragma once

#include "window_thread.h"

namespace murel {

class HostedWindow final : public Window {
 public:
  HostedWindow(WindowThread& thread, std::unique_ptr<NativeWindow> native,
               std::function<Result<>()> request_close, std::function<void(bool)> watch_page)
      : thread_(thread),
        handle_(native->handle()),
        native_(std::move(native)),
        request_close_(std::move(request_close)),
        watch_page_(std::move(watch_page)) {}

  // Runs `action` on the window thread, while the window exists.
  Result<> with_native(const std::function<void(NativeWindow&)>& action) const {
    return thread_.call([&]() -> Result<> {
      if (!native_) {
        return fail("window not found");
      }
      action(*native_);
      return {};
    });
  }

  // On the window thread.
  void destroy() { native_.reset(); }

  NativeWindowHandle native_handle() const override { return handle_; }
  Result<bool> is_visible() const override { return ask(&NativeWindow::is_visible); }
  Result<double> scale_factor() const override { return ask(&NativeWindow::scale_factor); }
  Result<PhysicalSize> inner_size() const override { return ask(&NativeWindow::inner_size); }
  Result<> show() override { return with_native(&NativeWindow::show); }
  Result<> focus() override { return with_native(&NativeWindow::focus); }
  Result<> close() override { return request_close_(); }
  void watch_page(bool on) override { watch_page_(on); }
  Result<> set_size(LogicalSize size) override {
    return with_native([&](NativeWindow& native) { native.set_size(size); });
  }

 private:
  template <class T>
  Result<T> ask(T (NativeWindow::*question)() const) const {
    T answer{};
    MUREL_TRY(with_native([&](const NativeWindow& native) { answer = (native.*question)(); }));
    return answer;
  }

  WindowThread& thread_;
  const NativeWindowHandle handle_;
  std::unique_ptr<NativeWindow> native_;
  const std::function<Result<>()> request_close_;
  const std::function<void(bool)> watch_page_;
};

}  // namespace murel
