#include "pal/pointer.h"

#include "base/text.h"
#include "base/thread.h"
#include "windows/handle.h"

namespace murel {
namespace {

constexpr USHORT kGenericDesktopPage = 1;
constexpr USHORT kMouseUsage = 2;

HWND to_hwnd(WindowId window) { return reinterpret_cast<HWND>(window); }

Result<> register_mouse(DWORD flags, HWND target) {
  const RAWINPUTDEVICE mouse{kGenericDesktopPage, kMouseUsage, flags, target};
  return checked(RegisterRawInputDevices(&mouse, 1, sizeof mouse)).map_error(&OsError::text);
}

std::optional<RawMouseSample> read_sample(const MSG& message) {
  RAWINPUT input;
  UINT size = sizeof input;
  const UINT read = GetRawInputData(reinterpret_cast<HRAWINPUT>(message.lParam), RID_INPUT, &input,
                                    &size, sizeof(RAWINPUTHEADER));
  if (read == 0 || read == static_cast<UINT>(-1) || input.header.dwType != RIM_TYPEMOUSE) {
    return std::nullopt;
  }
  const RAWMOUSE& mouse = input.data.mouse;
  return RawMouseSample{.absolute = (mouse.usFlags & MOUSE_MOVE_ABSOLUTE) != 0,
                        .dx = mouse.lLastX,
                        .dy = mouse.lLastY,
                        .button_flags = mouse.usButtonFlags,
                        .wheel_delta = static_cast<int16_t>(mouse.usButtonData)};
}

class MessageWindowMouse final : public RawMouse {
 public:
  explicit MessageWindowMouse(HWND window) : window_(window) {}
  ~MessageWindowMouse() override { DestroyWindow(window_); }

  // A message-only window is never in the foreground, so it must be an input sink.
  Result<> register_input() override {
    return register_mouse(RIDEV_INPUTSINK | RIDEV_NOLEGACY, window_);
  }

  void read_samples(const std::function<void(const RawMouseSample&)>& on_sample) override {
    const std::stop_callback wake(this_thread::stop_token(),
                                  [this] { PostMessageW(window_, WM_NULL, 0, 0); });
    MSG message;
    while (!this_thread::stop_requested() && GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (const auto sample = message.message == WM_INPUT ? read_sample(message) : std::nullopt) {
        on_sample(*sample);
      }
      // The default procedure frees the input's data.
      DispatchMessageW(&message);
    }
  }

  WindowId window() const override { return reinterpret_cast<WindowId>(window_); }

 private:
  const HWND window_;
};

class WindowsPointer final : public PointerSystem {
 public:
  std::optional<ScreenRect> client_area(WindowId window) override {
    RECT area;
    POINT origin{};
    if (!GetClientRect(to_hwnd(window), &area) || !ClientToScreen(to_hwnd(window), &origin)) {
      return std::nullopt;
    }
    return ScreenRect{origin.x, origin.y, origin.x + area.right, origin.y + area.bottom};
  }

  uint32_t dpi(WindowId window) override { return GetDpiForWindow(to_hwnd(window)); }

  WindowId foreground_window() override {
    return reinterpret_cast<WindowId>(GetForegroundWindow());
  }

  Result<> clip(std::optional<ScreenRect> rect) override {
    const ScreenRect wanted = rect.value_or(ScreenRect{});
    const RECT native{wanted.left, wanted.top, wanted.right, wanted.bottom};
    return checked(ClipCursor(rect ? &native : nullptr)).map_error(&OsError::text);
  }

  std::optional<ScreenRect> current_clip() override {
    RECT rect;
    if (!GetClipCursor(&rect)) {
      return std::nullopt;
    }
    return ScreenRect{rect.left, rect.top, rect.right, rect.bottom};
  }

  std::optional<ScreenPoint> position() override {
    POINT point;
    return GetCursorPos(&point) ? std::optional(ScreenPoint{point.x, point.y}) : std::nullopt;
  }

  void move_to(ScreenPoint point) override { SetCursorPos(point.x, point.y); }

  Result<std::unique_ptr<RawMouse>> open_raw_mouse(const std::string& window_class,
                                                   WindowId /*target*/) override {
    const std::wstring name = to_wide(window_class);
    const WNDCLASSW description{.lpfnWndProc = DefWindowProcW,
                                .hInstance = GetModuleHandleW(nullptr),
                                .lpszClassName = name.c_str()};
    // Fails, harmlessly, from the second time on.
    RegisterClassW(&description);
    const HWND window = CreateWindowExW(0, name.c_str(), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                        nullptr, description.hInstance, nullptr);
    if (window == nullptr) {
      return fail(OsError::last().text());
    }
    return std::make_unique<MessageWindowMouse>(window);
  }

  Result<> unregister_raw_mouse() override { return register_mouse(RIDEV_REMOVE, nullptr); }
};

}  // namespace

std::unique_ptr<PointerSystem> PointerSystem::of_system() {
  return std::make_unique<WindowsPointer>();
}

}  // namespace murel
