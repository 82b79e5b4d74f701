#include "win32/win32_system.h"
// The others need windows.h first.
#include <dwmapi.h>
#include <windowsx.h>

#include <array>

#include "base/log.h"
#include "base/os_error.h"
#include "base/text.h"
#include "base/thread.h"
#include "window_size.h"

namespace murel {
namespace {

constexpr Logger kLog{"murel_lib::host"};

// In the order of WindowEdge.
constexpr std::array<WPARAM, 8> kEdgeHitCodes{HTTOP,    HTTOPRIGHT,   HTRIGHT, HTBOTTOMRIGHT,
                                              HTBOTTOM, HTBOTTOMLEFT, HTLEFT,  HTTOPLEFT};
// DWMWA_USE_IMMERSIVE_DARK_MODE, which MinGW lacks.
constexpr DWORD kDarkFrameAttribute = 20;

RECT work_area_at(const RECT& place) {
  MONITORINFO monitor{.cbSize = sizeof monitor};
  GetMonitorInfoW(MonitorFromRect(&place, MONITOR_DEFAULTTONEAREST), &monitor);
  return monitor.rcWork;
}

// A frameless window keeps the overlapped style, and with it snapping and the taskbar's animations;
// it only gives the frame's room to the client area.
class Win32Window final : public NativeWindow {
 public:
  Win32Window(WindowSpec spec, WindowCallbacks callbacks)
      : spec_(std::move(spec)), callbacks_(std::move(callbacks)) {}

  ~Win32Window() override {
    view_.reset();
    DestroyWindow(window_);
  }

  Result<> open(const ViewFactory& make_view) {
    window_ = create_window_for(this, L"Murel", to_wide(spec_.title).c_str(),
                                WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, nullptr);
    if (window_ == nullptr) {
      return fail(OsError::last().text());
    }
    const BOOL dark = TRUE;
    DwmSetWindowAttribute(window_, kDarkFrameAttribute, &dark, sizeof dark);
    centre();
    if (!make_view) {
      return {};
    }
    return make_view(window_, spec_, callbacks_).map([this](std::unique_ptr<WindowView>&& view) {
      view_ = std::move(view);
    });
  }

  NativeWindowHandle handle() const override {
    return reinterpret_cast<NativeWindowHandle>(window_);
  }
  bool is_visible() const override { return IsWindowVisible(window_) != FALSE; }
  double scale_factor() const override { return dpi() / double{USER_DEFAULT_SCREEN_DPI}; }

  PhysicalSize inner_size() const override {
    RECT client{};
    GetClientRect(window_, &client);
    return {client.right, client.bottom};
  }

  void set_size(LogicalSize size) override {
    if (IsZoomed(window_) != FALSE) {
      ShowWindow(window_, SW_RESTORE);
    }
    const POINT outer = outer_size(size);
    SetWindowPos(window_, nullptr, 0, 0, outer.x, outer.y,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  void show() override {
    // Twice: the first call of a process does what its starter asked for, which may be "hidden".
    ShowWindow(window_, SW_SHOW);
    ShowWindow(window_, SW_SHOW);
  }

  void focus() override {
    if (IsIconic(window_) != FALSE) {
      ShowWindow(window_, SW_RESTORE);
    }
    if (is_visible()) {
      SetForegroundWindow(window_);
    }
  }

  void minimize() override { ShowWindow(window_, SW_MINIMIZE); }

  void toggle_maximize() override {
    ShowWindow(window_, IsZoomed(window_) != FALSE ? SW_RESTORE : SW_MAXIMIZE);
  }

  void start_dragging() override { press_frame(HTCAPTION); }
  void start_resizing(WindowEdge edge) override {
    press_frame(kEdgeHitCodes.at(static_cast<size_t>(edge)));
  }

  void post_to_page(const std::string& message) override {
    if (view_) {
      view_->post_to_page(message);
    }
  }

  void ask_page(std::function<void()> on_answer) override {
    if (view_) {
      view_->ask_page(std::move(on_answer));
    } else {
      on_answer();
    }
  }

  LRESULT on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Messages arrive while CreateWindowExW has yet to return the handle.
    window_ = window;
    std::optional<LRESULT> answer;
    if (const Result<> ran =
            catch_faults([&] { answer = handle_message(message, wparam, lparam); });
        !ran) {
      kLog.error("window message {} ended by a fault: {}", message, ran.error());
    }
    return answer ? *answer : DefWindowProcW(window, message, wparam, lparam);
  }

 private:
  std::optional<LRESULT> handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_CLOSE: callbacks_.on_close_requested(); return 0;
      case WM_NCCALCSIZE: return remove_frame(*reinterpret_cast<RECT*>(lparam));
      case WM_GETMINMAXINFO:
        reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = outer_size(spec_.minimum_size);
        return 0;
      case WM_DPICHANGED: move_to(*reinterpret_cast<const RECT*>(lparam)); return 0;
      case WM_ERASEBKGND: paint_background(reinterpret_cast<HDC>(wparam)); return 1;
      case WM_MOVE:
      case WM_SIZE: return tell_view(&WindowView::fit_to_window);
      case WM_SETFOCUS: return tell_view(&WindowView::focus);
      case kFunctionKeyMessage: callbacks_.on_function_key(fmt::format("F{}", wparam)); return 0;
      // Alt and F10 are game keys; the window menu's loop would swallow the keys that follow them.
      case WM_SYSCOMMAND: return (wparam & 0xFFF0) == SC_KEYMENU ? std::optional(0) : std::nullopt;
      default: return std::nullopt;
    }
  }

  LRESULT tell_view(void (WindowView::*news)()) {
    if (view_) {
      (*view_.*news)();
    }
    return 0;
  }

  std::optional<LRESULT> remove_frame(RECT& client) const {
    if (spec_.decorated) {
      return std::nullopt;
    }
    // A maximised window reaches past the screen's edges by the width of its frame.
    if (IsZoomed(window_) != FALSE) {
      client = work_area_at(client);
    }
    return 0;
  }

  UINT dpi() const { return GetDpiForWindow(window_); }

  POINT outer_size(LogicalSize inner) const {
    const PhysicalSize size = to_physical(inner, spec_.minimum_size, scale_factor());
    RECT frame{0, 0, size.width, size.height};
    if (spec_.decorated) {
      AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi());
    }
    return {frame.right - frame.left, frame.bottom - frame.top};
  }

  void centre() {
    RECT place{};
    GetWindowRect(window_, &place);
    const RECT area = work_area_at(place);
    const POINT size = outer_size(spec_.size);
    // The top left corner stays on the screen: the page's title bar is there.
    const LONG left = std::max(area.left, (area.left + area.right - size.x) / 2);
    const LONG top = std::max(area.top, (area.top + area.bottom - size.y) / 2);
    move_to({left, top, left + size.x, top + size.y});
  }

  void move_to(const RECT& place) {
    SetWindowPos(window_, nullptr, place.left, place.top, place.right - place.left,
                 place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }

  // The view covers the whole window, so the page tells when its title bar or an edge is pressed.
  void press_frame(WPARAM hit_code) {
    POINT cursor{};
    GetCursorPos(&cursor);
    ReleaseCapture();
    PostMessageW(window_, WM_NCLBUTTONDOWN, hit_code, MAKELPARAM(cursor.x, cursor.y));
  }

  void paint_background(HDC canvas) const {
    RECT client{};
    GetClientRect(window_, &client);
    SetDCBrushColor(canvas,
                    RGB(spec_.background.red, spec_.background.green, spec_.background.blue));
    FillRect(canvas, &client, GetStockBrush(DC_BRUSH));
  }

  const WindowSpec spec_;
  const WindowCallbacks callbacks_;
  HWND window_ = nullptr;
  std::unique_ptr<WindowView> view_;
};

}  // namespace

Result<std::unique_ptr<NativeWindow>> make_win32_window(const WindowSpec& spec,
                                                        WindowCallbacks callbacks,
                                                        const ViewFactory& make_view) {
  auto window = std::make_unique<Win32Window>(spec, std::move(callbacks));
  MUREL_TRY(window->open(make_view));
  return window;
}

}  // namespace murel
