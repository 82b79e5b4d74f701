#include <gmock/gmock.h>
#include <windows.h>

#include "app/capture/mapping_native_capture.h"
#include "tests/support/basics/recorded_events.h"
#include "tests/support/mouse/aiming_engine.h"
#include "tests/support/mouse/any_window.h"

namespace murel::test {
namespace {

void send_input(const MOUSEINPUT& mouse) {
  INPUT input{.type = INPUT_MOUSE, .mi = mouse};
  ASSERT_EQ(SendInput(1, &input, sizeof input), 1);
}

TEST(RawInput, InjectedMotionReachesTheEngineWithExactSums) {
  // Wine accelerates injected motion before it becomes raw input.
  std::array<int, 3> no_acceleration{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETMOUSE, 0, no_acceleration.data(), 0));
  const std::unique_ptr<PointerSystem> pointer = PointerSystem::of_system();
  // Wine makes no raw input while no window has the focus.
  const HWND window = CreateWindowExW(0, L"STATIC", nullptr, WS_POPUP | WS_VISIBLE, 100, 50, 800,
                                      600, nullptr, nullptr, nullptr, nullptr);
  SetForegroundWindow(window);
  SetFocus(window);
  SetCursorPos(400, 400);
  AnyWindow windows(reinterpret_cast<NativeWindowHandle>(window));
  RecordedEvents events;
  AimingEngine engine(events);
  NativeCapture capture(*pointer, windows, events, engine.handle());
  must(capture.start({"state2", {}, 1000}));
  ASSERT_TRUE(eventually([&] { return capture.status().registration_owner == 1; }));
  EXPECT_EQ(pointer->current_clip(), (ScreenRect{100, 50, 900, 650}));

  for (int i = 0; i < 200; ++i) {
    send_input({.dx = i % 2 == 0 ? 9 : -7, .dy = i % 2 == 0 ? -4 : 3, .dwFlags = MOUSEEVENTF_MOVE});
  }
  send_input({.dwFlags = MOUSEEVENTF_RIGHTDOWN});
  send_input({.dwFlags = MOUSEEVENTF_RIGHTUP});
  send_input({.mouseData = WHEEL_DELTA, .dwFlags = MOUSEEVENTF_WHEEL});

  EXPECT_EQ(events.next("murel://mapping-native-button").payload["button"], 2);
  EXPECT_EQ(events.next("murel://mapping-native-wheel").payload["deltaY"], -100.0);
  EXPECT_TRUE(eventually([&] { return engine.motion() == ScreenPoint{200, -100}; }));
  capture.stop();
  EXPECT_EQ(capture.status().last_unregister, "worker-exit gen=1");
  EXPECT_EQ(pointer->current_clip().value().left, 0);
  DestroyWindow(window);
}

}  // namespace
}  // namespace murel::test
