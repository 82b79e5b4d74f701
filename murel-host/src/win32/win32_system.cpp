#include "win32/win32_system.h"

#include <atomic>

#include "base/log.h"
#include "base/os_error.h"
#include "host/headless.h"

namespace murel {
namespace {

constexpr Logger kLog{"murel_lib::host"};
constexpr UINT kWakeMessage = WM_APP;
constexpr USHORT kGenericDesktop = 1;
constexpr USHORT kKeyboardUsage = 6;

class Win32System final : public WindowSystem {
 public:
  explicit Win32System(ViewFactory make_view) : make_view_(std::move(make_view)) {}
  ~Win32System() override {
    hear_function_keys(false);
    DestroyWindow(mailbox_);
  }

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

  // The keys go to the page's view, which on this system lives in the runtime's process, and a hung
  // page never takes them; the keyboard's raw input comes here all the same. It comes from every
  // program on the desktop, so only while it is needed.
  void hear_function_keys(bool on) override {
    if (on == hearing_keys_) {
      return;
    }
    const RAWINPUTDEVICE keyboard{.usUsagePage = kGenericDesktop,
                                  .usUsage = kKeyboardUsage,
                                  .dwFlags = on ? DWORD{RIDEV_INPUTSINK} : DWORD{RIDEV_REMOVE},
                                  .hwndTarget = on ? mailbox_ : nullptr};
    if (RegisterRawInputDevices(&keyboard, 1, sizeof keyboard) == FALSE) {
      const OsError error = OsError::last();
      if (on) {
        kLog.warn("function keys are seen only by the pages: {}", error);
      } else {
        kLog.warn("every key pressed anywhere is still heard: {}", error);
      }
      return;
    }
    hearing_keys_ = on;
  }

  // One message at a time: a thread's queue holds only 10,000.
  void wake() override {
    if (!wake_pending_.exchange(true) && PostMessageW(mailbox_, kWakeMessage, 0, 0) == FALSE) {
      wake_pending_ = false;
    }
  }

  LRESULT on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INPUT) {
      tell_function_key(reinterpret_cast<HRAWINPUT>(lparam));
    }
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
  static void tell_function_key(HRAWINPUT handle) {
    RAWINPUT input{};
    UINT size = sizeof input;
    if (GetRawInputData(handle, RID_INPUT, &input, &size, sizeof(RAWINPUTHEADER)) == UINT(-1) ||
        input.header.dwType != RIM_TYPEKEYBOARD) {
      return;
    }
    const RAWKEYBOARD& key = input.data.keyboard;
    if ((key.Flags & RI_KEY_BREAK) != 0 || key.VKey < VK_F1 || key.VKey > VK_F12) {
      return;
    }
    // Only a window of this thread's, which are the application's.
    const HWND front = GetForegroundWindow();
    if (front != nullptr && GetWindowThreadProcessId(front, nullptr) == GetCurrentThreadId()) {
      SendMessageW(front, kFunctionKeyMessage, key.VKey - VK_F1 + 1, 0);
    }
  }

  const ViewFactory make_view_;
  std::function<void()> on_wake_;
  std::atomic<bool> wake_pending_ = false;
  bool hearing_keys_ = false;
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
