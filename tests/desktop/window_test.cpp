#include <gmock/gmock.h>

#include "tests/support/desktop/desktop.h"

namespace murel::test {
namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;

TEST(DesktopWindow, AppearsBecauseThePageAskedAndClosingItExits) {
  const Desktop desktop;
  const Installation installation;
  RunningProgram murel(desktop.command(installation));

  const std::string window = desktop.wait_for_window("main");
  EXPECT_THAT(desktop.xdotool({"getwindowgeometry", window}), HasSubstr("1280x820"));
  desktop.close_window("main");

  EXPECT_EQ(murel.wait(), 0) << murel.errors();
  EXPECT_THAT(installation.log_file_text(), HasSubstr("boot: host setup complete"));
  EXPECT_THAT(installation.log_file_text(), Not(HasSubstr("forcing show")));
  EXPECT_THAT(installation.log_file_text(), EndsWith("exit: every thread has ended\n"));
}

// Beside the web view's libraries, whose threads may take any signal.
TEST(DesktopWindow, ALaunchersStopIsAnExitThatFinishesTheLog) {
  const Desktop desktop;
  const Installation installation;
  RunningProgram murel(desktop.command(installation));
  desktop.wait_for_window("main");

  murel.ask_to_stop(Process::StopRequest::terminate);
  EXPECT_EQ(murel.wait(), 143) << murel.errors();
  EXPECT_THAT(installation.log_file_text(), HasSubstr("exit: stopped by SIGTERM"));
  EXPECT_THAT(installation.log_file_text(), EndsWith("exit: every thread has ended\n"));
}

TEST(DesktopWindow, SaysSoWhenThereIsNoDisplay) {
  Installation installation;
  installation.set_env("DISPLAY", std::nullopt);
  RunningProgram murel(installation.command("murel"));

  EXPECT_EQ(murel.wait(), 1);
  EXPECT_THAT(murel.errors(), HasSubstr("Murel needs an X11 display"));
}

}  // namespace
}  // namespace murel::test
