#include <gmock/gmock.h>

#include "tests/support/headless/headless_app.h"

namespace murel::test {
namespace {

using testing::ContainsRegex;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

TEST(Shell, TellsThePageAboutTheBuild) {
  const Installation installation;
  HeadlessApp app(installation);

  const Event boot = app.events().next("murel://diag");
  EXPECT_EQ(boot.window, std::nullopt);
  EXPECT_EQ(boot.payload["message"], "murel started; core v0.10.2803 on windows");
  EXPECT_EQ(boot.payload["code"], "core.boot");
  EXPECT_EQ(app.ok("app_version"), "0.10.2803");
  EXPECT_EQ(app.ok("core_info").dump(),
            R"({"core_version":"0.10.2803","helper_version_hint":"0.10.2803",)"
            R"("platform":"windows","arch":"x86_64"})");
  EXPECT_EQ(app.ok("platform_capabilities").dump(),
            R"({"platform":"windows","arch":"x86_64","needsDriverActivation":true,)"
            R"("hasNativeTrafficLights":false,"windowControls":"custom","hasTray":true,)"
            R"("supportsGlobalHotkeys":true})");
}

TEST(Shell, EachBadRequestGetsItsErrorAndTheNextIsAnswered) {
  const Installation installation;
  HeadlessApp app(installation);

  EXPECT_EQ(app.error("Core_info"), "Command Core_info not found");
  EXPECT_EQ(app.error("qr_code_svg"),
            "invalid args `data` for command `qr_code_svg`: "
            "command qr_code_svg missing required key data");
  EXPECT_EQ(app.error("runtime_perf_log", json(R"({"line":3})")),
            "invalid args `line` for command `runtime_perf_log`: "
            "invalid type: integer `3`, expected a string");

  const std::string opened(100'000, '[');
  const std::string nested = opened + std::string(opened.size(), ']');
  for (const std::string& line : {std::string("garbage\xFF"), opened, nested, std::string("{}")}) {
    app.send_line(line);
    EXPECT_THAT(error_of(app.reply(nullptr)).text(), StartsWith("invalid request: "));
  }
  app.send_line(R"({"id":"deep","cmd":"qr_code_svg","payload":{"data":)" + nested + "}}");
  EXPECT_THAT(error_of(app.reply("deep")).text(), StartsWith("invalid args `data`"));
  EXPECT_EQ(app.ok("app_version"), "0.10.2803");
}

TEST(Shell, DrawsQrCodes) {
  const Installation installation;
  HeadlessApp app(installation);

  EXPECT_THAT(app.ok("qr_code_svg", json(R"({"data":"abc"})")).text(),
              StartsWith(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 29 29" )"
                         R"(shape-rendering="crispEdges" width="100%" height="100%">)"
                         R"(<rect width="29" height="29" fill="#fff"/><g fill="#000">)"
                         R"(<rect x="4" y="4" width="1" height="1"/>)"));
  EXPECT_EQ(app.error("qr_code_svg", Json::object({{"data", std::string(3000, 'a')}})),
            "qr_encode_failed");
}

TEST(Shell, KeepsThePagesLinesInTopicLogs) {
  const Installation installation;
  installation.root().write(installation.app_data() / "aiming-debug",
                            "a file in the folder's place");
  HeadlessApp app(installation);

  const Json path = app.ok("runtime_perf_log", json(R"({"line":"1"})"));
  EXPECT_EQ(app.ok("runtime_perf_log", json(R"({"line":"2"})")), path);
  EXPECT_EQ(from_app_path(path.text()).parent_path(), installation.app_data() / "runtime-perf");
  const std::vector<Json> lines = read_json_lines(from_app_path(path.text()));
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0]["note"], "Murel runtime perf diagnostics");
  EXPECT_EQ(lines[2], 2);
  EXPECT_THAT(app.error("aiming_debug_log", json(R"({"line":"1"})")).text(),
              StartsWith("create aiming-debug dir: "));
}

TEST(Shell, ExitAnswersWhatWasAskedAndLeavesACompleteLog) {
  const Installation installation;
  HeadlessApp app(installation);
  const int last_call = app.send("runtime_perf_log", json(R"({"line":"1"})"));

  EXPECT_EQ(app.exit(), 0);
  EXPECT_TRUE(app.reply(last_call));
  EXPECT_THAT(installation.log_file_text(),
              ContainsRegex("[0-9]\\.[0-9]{6}Z  INFO murel_lib: boot: host setup complete "
                            "setup_ms=[0-9]+ total_ms=[0-9]+\n"));
  EXPECT_THAT(installation.log_file_text(), EndsWith("exit: every thread has ended\n"));
}

TEST(Shell, ColoursStandardErrorOnlyOnATerminal) {
  Installation installation;
  installation.set_env("NO_COLOR", std::nullopt);
  HeadlessApp app(installation);

  EXPECT_EQ(app.exit(), 0);
  EXPECT_THAT(app.log(), HasSubstr("Z  INFO murel_lib: boot: host setup complete"));
  EXPECT_THAT(app.log(), testing::Not(HasSubstr("\033[")));
}

TEST(Shell, RunsOnWithoutALogFolder) {
  const Installation installation;
  installation.root().write(installation.app_data() / "logs", "a file in the folder's place");
  HeadlessApp app(installation);

  EXPECT_EQ(app.exit(), 0);
  EXPECT_THAT(app.log(), StartsWith("log dir create failed: "));
  EXPECT_THAT(app.log(), HasSubstr("boot: host setup complete"));
}

TEST(Shell, PageWorksItsWindowWithinItsPermissions) {
  const Installation installation;
  HeadlessApp app(installation);

  EXPECT_EQ(app.ok("plugin:window|is_visible"), false);
  app.ok("plugin:window|show");
  EXPECT_EQ(app.ok("plugin:window|is_visible"), true);
  EXPECT_EQ(app.ok("plugin:window|inner_size"), json(R"({"width":1280,"height":820})"));

  EXPECT_EQ(app.error("plugin:opener|open_url", json(R"({"url":"https://a.invalid"})"), "mapping"),
            "plugin:opener|open_url not allowed on window mapping");
  EXPECT_EQ(app.error("plugin:opener|open_url", json(R"({"url":"file:///bin/sh"})")),
            "not allowed to open url file:///bin/sh");

  app.ok("plugin:event|emit_to", json(R"({"target":"mapping","event":"murel://x","payload":[1]})"));
  EXPECT_EQ(app.events().next("murel://x").window, "mapping");

  app.send("plugin:window|close");
  EXPECT_EQ(app.wait_for_exit(), 0);
}

}  // namespace
}  // namespace murel::test
