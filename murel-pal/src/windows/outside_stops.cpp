#include "pal/outside_stops.h"

#include <windows.h>

#include <atomic>
#include <future>
#include <mutex>

#include "base/thread.h"
#include "windows/handle.h"

namespace murel {
namespace {

// What the console's own handling of these events makes a program answer.
constexpr int kStoppedExitCode = static_cast<int>(0xC000013AU);
// The system ends the process 5 s after a console's close or a session's end in any case.
constexpr DWORD kMostWaitForStoppedMilliseconds = 5000;
constexpr wchar_t kSessionWindowClass[] = L"MurelSessionEnd";

class ConsoleAndSessionStops;
// The console's handler is given no context: there is one such object in a process.
std::atomic<ConsoleAndSessionStops*> g_stops = nullptr;

// A console's events come on a thread that the system starts for each. The end of the session
// comes only to top-level windows once a program uses windows, as both of ours do, so a hidden one
// waits for it on a thread of its own.
class ConsoleAndSessionStops final : public OutsideStops {
 public:
  explicit ConsoleAndSessionStops(OnStop on_stop)
      : on_stop_(std::move(on_stop)), stopped_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    g_stops = this;
    SetConsoleCtrlHandler(&on_console_event, TRUE);
    std::promise<HWND> created;
    std::future<HWND> window = created.get_future();
    thread_ = Thread::start_essential(std::string(kOutsideStopsThread),
                                      [this, &created] { watch_session(created); });
    window_ = window.get();
  }

  ~ConsoleAndSessionStops() override {
    stopped();
    SetConsoleCtrlHandler(&on_console_event, FALSE);
    if (window_ != nullptr) {
      PostMessageW(window_, WM_CLOSE, 0, 0);
    }
    thread_.join();
    g_stops = nullptr;
  }

  void stopped() override { SetEvent(stopped_.get()); }

 private:
  void take(const char* cause) {
    const std::lock_guard lock(mutex_);
    if (!told_) {
      told_ = true;
      on_stop_({.cause = cause, .exit_code = kStoppedExitCode});
    }
  }

  // The process ends as soon as this returns, so it returns only once the program has stopped.
  void take_and_wait(const char* cause) {
    take(cause);
    WaitForSingleObject(stopped_.get(), kMostWaitForStoppedMilliseconds);
  }

  static BOOL WINAPI on_console_event(DWORD event) {
    ConsoleAndSessionStops* const stops = g_stops;
    if (stops == nullptr) {
      return FALSE;
    }
    switch (event) {
      case CTRL_C_EVENT: stops->take("the console's Ctrl-C"); return TRUE;
      case CTRL_BREAK_EVENT: stops->take("the console's Ctrl-Break"); return TRUE;
      case CTRL_CLOSE_EVENT: stops->take_and_wait("the console's close"); return TRUE;
      case CTRL_LOGOFF_EVENT:
      case CTRL_SHUTDOWN_EVENT: stops->take_and_wait("the end of the user's session"); return TRUE;
      default: return FALSE;
    }
  }

  static LRESULT CALLBACK on_session_message(HWND window, UINT message, WPARAM w, LPARAM l) {
    ConsoleAndSessionStops* const stops = g_stops;
    switch (message) {
      case WM_QUERYENDSESSION: return TRUE;
      case WM_ENDSESSION:
        if (w != FALSE && stops != nullptr) {
          stops->take_and_wait("the end of the user's session");
        }
        return 0;
      case WM_DESTROY: PostQuitMessage(0); return 0;
      default: return DefWindowProcW(window, message, w, l);
    }
  }

  void watch_session(std::promise<HWND>& created) {
    const WNDCLASSW description{.lpfnWndProc = &on_session_message,
                                .hInstance = GetModuleHandleW(nullptr),
                                .lpszClassName = kSessionWindowClass};
    RegisterClassW(&description);
    // Top-level, never shown: a window only for messages is not told of the session's end.
    const HWND window = CreateWindowExW(0, kSessionWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                        nullptr, description.hInstance, nullptr);
    created.set_value(window);
    if (window == nullptr) {
      return;
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      DispatchMessageW(&message);
    }
  }

  const OnStop on_stop_;
  const Handle stopped_;
  std::mutex mutex_;
  bool told_ = false;
  HWND window_ = nullptr;
  Thread thread_;
};

}  // namespace

std::unique_ptr<OutsideStops> OutsideStops::take(OnStop on_stop) {
  return std::make_unique<ConsoleAndSessionStops>(std::move(on_stop));
}

}  // namespace murel
