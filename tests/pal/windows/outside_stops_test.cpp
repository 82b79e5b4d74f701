#include "pal/outside_stops.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "base/queue.h"
#include "base/thread.h"
#include "tests/support/basics/basics.h"

namespace murel::test {
namespace {

constexpr int kStoppedExitCode = static_cast<int>(0xC000013AU);

// Other programs on the desktop, another test among them, may have such a window too.
HWND own_session_window() {
  for (HWND window = FindWindowExW(nullptr, nullptr, L"MurelSessionEnd", nullptr);
       window != nullptr; window = FindWindowExW(nullptr, window, L"MurelSessionEnd", nullptr)) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) {
      return window;
    }
  }
  return nullptr;
}

class OutsideStopsTest : public testing::Test {
 protected:
  Queue<OutsideStop> told_;
  const std::unique_ptr<OutsideStops> stops_ =
      OutsideStops::take([this](const OutsideStop& stop) { told_.push(stop); });
};

// The session may end as soon as the message has been answered, so it is answered only once the
// program has stopped.
TEST_F(OutsideStopsTest, TheSessionsEndIsAStopThatTheSystemWaitsFor) {
  const HWND window = own_session_window();
  ASSERT_NE(window, nullptr);
  std::atomic<bool> answered = false;
  const Thread system = Thread::start_essential("test-session-end", [&] {
    EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    answered = true;
  });
  const std::optional<OutsideStop> stop = told_.pop(patience());
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->cause, "the end of the user's session");
  EXPECT_EQ(stop->exit_code, kStoppedExitCode);
  // Its thread is still in the handler, and answers nothing else meanwhile.
  EXPECT_EQ(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 100, nullptr), 0);
  EXPECT_FALSE(answered);
  stops_->stopped();
  EXPECT_TRUE(eventually([&] { return answered.load(); }));
}

TEST_F(OutsideStopsTest, TheConsolesCtrlBreakIsAStop) {
  if (GetConsoleWindow() == nullptr && AllocConsole() == FALSE) {
    GTEST_SKIP() << "this process has no console to send the event in";
  }
  ASSERT_NE(GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0), FALSE);
  const std::optional<OutsideStop> stop = told_.pop(patience());
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->cause, "the console's Ctrl-Break");
  EXPECT_EQ(stop->exit_code, kStoppedExitCode);
}

}  // namespace
}  // namespace murel::test
