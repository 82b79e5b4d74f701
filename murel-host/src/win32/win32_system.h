// Win32 windows and their message loop. What fills a window is a WindowView, when there is one.
#pragma once

#include <windows.h>

#include "host/backend.h"

namespace murel {

class WindowView {
 public:
  virtual ~WindowView() = default;

  // The window has a new size or place.
  virtual void fit_to_window() = 0;
  virtual void focus() = 0;
  virtual void post_to_page(const std::string& message) = 0;
  virtual void ask_page(std::function<void()> on_answer) = 0;
};

// To the window in front, with the number of a function key that was pressed (1 for F1).
constexpr UINT kFunctionKeyMessage = WM_APP + 1;

using ViewFactory = std::function<Result<std::unique_ptr<WindowView>>(
    HWND window, const WindowSpec& spec, const WindowCallbacks& callbacks)>;

// The calling thread becomes the window thread. Without a factory the windows stay empty.
[[nodiscard]] Result<std::unique_ptr<WindowSystem>> make_win32_system(ViewFactory make_view);

[[nodiscard]] Result<std::unique_ptr<NativeWindow>> make_win32_window(const WindowSpec& spec,
                                                                      WindowCallbacks callbacks,
                                                                      const ViewFactory& make_view);

// Creates a window whose messages go to `owner`'s on_message(window, message, wparam, lparam).
template <class Owner>
HWND create_window_for(Owner* owner, const wchar_t* class_name, const wchar_t* title, DWORD style,
                       HWND parent) {
  const WNDPROC procedure = [](HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      void* const creator = reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams;
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creator));
    }
    // A few messages come before WM_NCCREATE.
    auto* const self = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return self != nullptr ? self->on_message(window, message, wparam, lparam)
                           : DefWindowProcW(window, message, wparam, lparam);
  };
  const HINSTANCE program = GetModuleHandleW(nullptr);
  const WNDCLASSW window_class{.lpfnWndProc = procedure,
                               .hInstance = program,
                               .hIcon = LoadIconW(program, MAKEINTRESOURCEW(1)),
                               .hCursor = LoadCursorW(nullptr, IDC_ARROW),
                               .lpszClassName = class_name};
  // Fails harmlessly from the second window on.
  RegisterClassW(&window_class);
  return CreateWindowExW(0, class_name, title, style, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, parent,
                         nullptr, program, owner);
}

}  // namespace murel
