#include <gmock/gmock.h>

#include "tests/support/board/bridge_board.h"
#include "tests/support/cloud/app_cloud.h"
#include "tests/support/engine_player/profiles.h"

namespace murel::test {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

struct OutsideStopCase {
  Process::StopRequest request;
  std::string_view cause;
  int exit_code;
};

// Under Wine, SIGTERM ends a program outright, as nothing on Windows does, and Wine hands on only
// the low byte of the exit code, 0xC000013A.
std::vector<OutsideStopCase> outside_stops() {
  if (under_wine()) {
    return {{Process::StopRequest::interrupt, "the console's Ctrl-C", 0x3A}};
  }
  return {{Process::StopRequest::interrupt, "SIGINT", 130},
          {Process::StopRequest::terminate, "SIGTERM", 143}};
}

int stop(Installation& installation, HeadlessApp& app, Process::StopRequest request) {
  if (!under_wine()) {
    return app.stop(request);
  }
  installation.interrupt_wine_program("murel-headless");
  return app.wait_for_exit();
}

// A terminal's Ctrl-C and a launcher's stop would otherwise end the program where it stands, with
// the finger left down on the phone and the log cut short.
TEST(OutsideStop, LetsGoOfEveryFingerAndEndsTheLogWhateverCallsAreOut) {
  for (const auto& [request, cause, exit_code] : outside_stops()) {
    Installation installation;
    AppCloud cloud(installation);
    cloud.on("GET /profiles", {.ending = WireReply::Ending::never_begins});
    const BridgeBoard board;
    HeadlessApp app(installation);
    board.start_session(app);
    app.ok("runtime_engine_start");
    app.ok("runtime_engine_load",
           Json::object({{"payload", profile_of("{'mappingType':'Tap','shortcut':['KEYCODE_A'],"
                                                "'position':[50,25]}")}}));
    app.ok("runtime_engine_key",
           json(R"({"keyName":"KEYCODE_A","source":"keyboard","down":true})"));
    board.await_touches(1);
    constexpr size_t kCallsOut = 8;
    for (size_t sent = 0; sent < kCallsOut; ++sent) {
      app.send("profiles_list", args(R"({"language":"en"})"));
    }
    ASSERT_TRUE(eventually([&] { return cloud.requests("GET /profiles").size() == kCallsOut; }));

    EXPECT_EQ(stop(installation, app, request), exit_code) << cause;
    EXPECT_TRUE(eventually([&] { return board.fingers_down().empty(); })) << cause;
    EXPECT_THAT(app.log(), HasSubstr(fmt::format("exit: stopped by {}", cause)));
    EXPECT_THAT(app.log(), HasSubstr("exit: every thread has ended")) << cause;
    EXPECT_THAT(app.log(), Not(HasSubstr("threads still running"))) << cause;
  }
}

}  // namespace
}  // namespace murel::test
