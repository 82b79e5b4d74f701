// A mouse, a cursor and one window's place on a screen, behind the platform's seam. Any thread may
// use it.
#pragma once

#include <condition_variable>
#include <mutex>

#include "base/queue.h"
#include "pal/pointer.h"

namespace murel::test {

class SimulatedPointer final : public PointerSystem {
 public:
  static constexpr WindowId kWindow = 77;
  static constexpr ScreenRect kScreen{0, 0, 4000, 3000};

  struct State {
    ScreenRect window{1000, 500, 1400, 800};
    uint32_t dpi = 96;
    WindowId foreground = kWindow;
    std::optional<ScreenRect> clip{};
    ScreenPoint position{1200, 650};
    bool refuses_registration = false;
    // A real message window handles its close on its own thread, some time after it was asked;
    // while this holds, a reader asked to stop does not end.
    bool closing_held = false;
    // Where samples go; null while nobody is registered.
    std::shared_ptr<Queue<RawMouseSample>> receiver{};
  };

  State state() const;
  void change(const std::function<void(State&)>& change);
  // Returns once `closing_held` is false, or after 30 s.
  void await_closing();
  // False when nobody is registered to receive it.
  bool send(const RawMouseSample& sample);

  std::optional<ScreenRect> client_area(WindowId window) override;
  uint32_t dpi(WindowId /*window*/) override { return state().dpi; }
  WindowId foreground_window() override { return state().foreground; }
  Result<> clip(std::optional<ScreenRect> rect) override;
  std::optional<ScreenRect> current_clip() override { return state().clip.value_or(kScreen); }
  std::optional<ScreenPoint> position() override { return state().position; }
  void move_to(ScreenPoint point) override;
  Result<std::unique_ptr<RawMouse>> open_raw_mouse(const std::string& window_class,
                                                   WindowId target) override;
  Result<> unregister_raw_mouse() override;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  State state_;
};

}  // namespace murel::test
