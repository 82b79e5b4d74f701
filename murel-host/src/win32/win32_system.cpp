#include "win32/win32_system.h"

#include <atomic>

#include "base/os_error.h"
#include "host/headless.h"

namespace murel {
namespace {

constexpr UINT kWakeMessage = WM_APP;

class Win32System final : public WindowSystem {
 public:
  explicit Win32System(ViewFactory make_view) : make_view_(std::move(make_view)) {}
  ~Win32System() override { DestroyWindow(mailbox_); }

  bool is_ready() const { return mailbox_ != nullptr; }

  Result<std::unique_ptr<NativeWindow>> create(const WindowSpec& spec,
                                               WindowCallbacks callbacks) override {
    return make_win32_window(spec, std::move(callbacks), make_view_);
  }

  void run(const std::function<void()>& on_wake) override {
    on_wake_ = on_wake;
    // A wake that came before now may have been taken by somebody else's message loop.
    PostMessageW(mailbox_, kWakeMessage, 0, 0);
    for (MSG message; GetMessageW(&message, nullptr, 0, 0) > 0;) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    on_wake_ = nullptr;
  }

  void quit() override { PostQuitMessage(0); }

  // One message at a time: a thread's queue holds only 10,000.
  void wake() override {
    if (!wake_pending_.exchange(true) && PostMessageW(mailbox_, kWakeMessage, 0, 0) == FALSE) {
      wake_pending_ = false;
    }
  }

  LRESULT on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != kWakeMessage) {
      return DefWindowProcW(window, message, wparam, lparam);
    }
    wake_pending_ = false;
    if (on_wake_) {
      on_wake_();
    }
    return 0;
  }

 private:
  const ViewFactory make_view_;
  std::function<void()> on_wake_;
  std::atomic<bool> wake_pending_ = false;
  // A window, because the loop that runs while the user drags a window drops thread messages.
  const HWND mailbox_ = create_window_for(this, L"MurelMailbox", L"", 0, HWND_MESSAGE);
};

}  // namespace

Result<std::unique_ptr<WindowSystem>> make_win32_system(ViewFactory make_view) {
  auto system = std::make_unique<Win32System>(std::move(make_view));
  if (!system->is_ready()) {
    return fail("create message window: {}", OsError::last());
  }
  return system;
}

Result<std::unique_ptr<WindowSystem>> make_empty_windows() { return make_win32_system({}); }

}  // namespace murel
