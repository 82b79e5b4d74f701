#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>

#include "base/text.h"
#include "tests/host/hosted.h"

namespace murel::test {
namespace {

HWND handle_of(const Window& window) { return reinterpret_cast<HWND>(window.native_handle()); }

MINMAXINFO limits_of(HWND window) {
  MINMAXINFO limits{};
  SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  return limits;
}

// Raw input from the keyboard, which comes from every program on the desktop once registered.
bool hears_every_key() {
  std::array<RAWINPUTDEVICE, 8> devices{};
  auto count = static_cast<UINT>(devices.size());
  const UINT found = GetRegisteredRawInputDevices(devices.data(), &count, sizeof(RAWINPUTDEVICE));
  return found != UINT(-1) &&
         std::any_of(devices.begin(), devices.begin() + found, [](const RAWINPUTDEVICE& device) {
           return device.usUsagePage == 1 && device.usUsage == 6;
         });
}

TEST(Win32Window, HearsEveryKeyOnlyWhileAPageIsWatched) {
  Hosted hosted;
  const std::shared_ptr<Window> play = must(hosted.host().create_window({.label = "mapping"}));
  EXPECT_FALSE(hears_every_key());
  play->watch_page(true);
  EXPECT_TRUE(eventually(hears_every_key));
  play->watch_page(false);
  EXPECT_TRUE(eventually([] { return !hears_every_key(); }));

  // A watched window that goes is watched no more.
  play->watch_page(true);
  ASSERT_TRUE(eventually(hears_every_key));
  PostMessageW(handle_of(*play), WM_CLOSE, 0, 0);
  EXPECT_EQ(hosted.next_destroyed(), "mapping");
  EXPECT_FALSE(hears_every_key());
}

TEST(Win32Window, IsFramelessResizableBoundedAndClosedByTheSystem) {
  Hosted hosted;
  const HWND window = handle_of(*hosted.host().find_window("main"));
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_NE(GetWindowLongW(window, GWL_STYLE) & WS_THICKFRAME, 0);

  RECT outer{};
  RECT inner{};
  GetWindowRect(window, &outer);
  GetClientRect(window, &inner);
  EXPECT_EQ(inner.right, 1280);
  EXPECT_EQ(outer.right - outer.left, inner.right);
  EXPECT_EQ(outer.bottom - outer.top, inner.bottom);

  const MINMAXINFO limits = limits_of(window);
  EXPECT_EQ(limits.ptMinTrackSize.x, 1200);
  EXPECT_EQ(limits.ptMinTrackSize.y, 680);

  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(hosted.next_destroyed(), "main");
  EXPECT_FALSE(IsWindow(window));
}

TEST(Win32Window, OpensCentredWithItsTitleAndKeepsAnyFrameOutsideTheSizeAsked) {
  Hosted hosted;
  struct Case {
    WindowSpec spec;
    bool framed;
  };
  for (const Case& one :
       {Case{{.label = "mapping", .size = {640, 400}, .minimum_size = {280, 280}}, false},
        Case{{.label = "native-probe",
        .title = "Murel Native Capture Probe (Phase 0)",
        .size = {1000, 760},
        .minimum_size = {480, 400},
        .decorated = true},
             true}}) {
    SCOPED_TRACE(one.spec.label);
    const HWND window = handle_of(*must(hosted.host().create_window(one.spec)));
    EXPECT_FALSE(IsWindowVisible(window));
    std::array<wchar_t, 64> title{};
    GetWindowTextW(window, title.data(), static_cast<int>(title.size()));
    EXPECT_EQ(to_wide(one.spec.title), title.data());

    RECT outer{};
    RECT inner{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &inner);
    EXPECT_EQ(inner.right, one.spec.size.width);
    EXPECT_EQ(inner.bottom, one.spec.size.height);
    EXPECT_EQ(outer.right - outer.left > inner.right, one.framed);
    EXPECT_EQ(outer.bottom - outer.top > inner.bottom, one.framed);
    const MINMAXINFO limits = limits_of(window);
    EXPECT_EQ(limits.ptMinTrackSize.x > one.spec.minimum_size.width, one.framed);
    EXPECT_GE(limits.ptMinTrackSize.x, one.spec.minimum_size.width);
    EXPECT_GE(limits.ptMinTrackSize.y, one.spec.minimum_size.height);

    MONITORINFO monitor{.cbSize = sizeof monitor};
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT area = monitor.rcWork;
    EXPECT_NEAR(outer.left + outer.right, area.left + area.right, 1);
    EXPECT_NEAR(outer.top + outer.bottom, area.top + area.bottom, 1);
  }
}

}  // namespace
}  // namespace murel::test
