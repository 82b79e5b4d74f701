#include <gtest/gtest.h>
#include <windows.h>

#include "tests/host/hosted.h"

namespace murel::test {
namespace {

TEST(Win32Window, IsFramelessResizableBoundedAndClosedByTheSystem) {
  Hosted hosted;
  const auto window = reinterpret_cast<HWND>(hosted.host().find_window("main")->native_handle());
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_NE(GetWindowLongW(window, GWL_STYLE) & WS_THICKFRAME, 0);

  RECT outer{};
  RECT inner{};
  GetWindowRect(window, &outer);
  GetClientRect(window, &inner);
  EXPECT_EQ(inner.right, 1280);
  EXPECT_EQ(outer.right - outer.left, inner.right);
  EXPECT_EQ(outer.bottom - outer.top, inner.bottom);

  MINMAXINFO limits{};
  SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_EQ(limits.ptMinTrackSize.x, 1200);
  EXPECT_EQ(limits.ptMinTrackSize.y, 680);

  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(hosted.next_destroyed(), "main");
  EXPECT_FALSE(IsWindow(window));
}

}  // namespace
}  // namespace murel::test
