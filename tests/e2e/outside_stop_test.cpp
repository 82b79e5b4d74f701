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

// A terminal's Ctrl-C and a launcher's stop would otherwise end the program where it stands, with
// the finger left down on the phone and the log cut short.
TEST(OutsideStop, LetsGoOfEveryFingerAndEndsTheLogWhateverCallsAreOut) {
  if (under_wine()) {
    GTEST_SKIP() << "the test can signal only the program that starts the application";
  }
  for (const auto& [request, cause, exit_code] :
       {OutsideStopCase{Process::StopRequest::interrupt, "SIGINT", 130},
        OutsideStopCase{Process::StopRequest::terminate, "SIGTERM", 143}}) {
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

    EXPECT_EQ(app.stop(request), exit_code) << cause;
    EXPECT_TRUE(eventually([&] { return board.fingers_down().empty(); })) << cause;
    EXPECT_THAT(app.log(), HasSubstr(fmt::format("exit: stopped by {}", cause)));
    EXPECT_THAT(app.log(), HasSubstr("exit: every thread has ended")) << cause;
    EXPECT_THAT(app.log(), Not(HasSubstr("threads still running"))) << cause;
  }
}

}  // namespace
}  // namespace murel::test
