#include "app/maintenance/driver_helper.h"

#include <gmock/gmock.h>

#include "pal/process.h"
#include "tests/support/stand_in/stand_in.h"

namespace murel::test {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

std::string outcome(const DriverHelperResult& result) {
  return result ? result->dump() : result.error().code + ": " + result.error().message;
}

class DriverHelperRun : public testing::Test {
 protected:
  TempFolder root;
  StandIn program{root / "bin/resources/bin/murel-driver-helper.exe"};
  DriverHelper helper{root.folders()};
};

TEST(DriverHelperSearch, LooksOnlyBesideTheExecutableAndOnlyForAFile) {
  const TempFolder root;
  root.write("resources/bin/murel-driver-helper.exe", "planted above the installation");
  must(create_folders(root / "bin/murel-driver-helper.exe"));
  DriverHelper helper(root.folders());

  EXPECT_EQ(outcome(helper.run({"status"}, kPatience)),
            fmt::format("helper_not_found: murel-driver-helper not found; tried: {}; {}",
                        path_text(root / "bin/murel-driver-helper.exe"),
                        path_text(root / "bin/resources/bin/murel-driver-helper.exe")));
}

TEST_F(DriverHelperRun, JudgesThePlainRunByItsOutputAlone) {
  const std::string large = '"' + std::string(1 << 20, 'x') + '"';
  const std::pair<StandInAct, std::string> cases[] = {
      {{.output = "\n {\"ok\":true} \n", .exit_code = 3}, R"({"ok":true})"},
      {{.output = large, .errors = large}, large},
      {{.errors = " why ", .exit_code = 2}, "helper_empty_output: exit=Some(2); stderr=why"},
      {{.output = " \n"}, "helper_empty_output: exit=Some(0); stderr="},
      {{.output = "log\n{}"},
       "helper_decode_failed: invalid JSON at line 1 column 1; stdout=log\n{}"},
  };
  for (const auto& [act, expected] : cases) {
    program.on("status", act);
    EXPECT_EQ(outcome(helper.run({"status"}, kPatience)), expected);
  }
}

TEST_F(DriverHelperRun, EndsAHelperThatHangs) {
  program.on("*", {.hang = true});
  EXPECT_EQ(outcome(helper.run({"status"}, 50ms)),
            "helper_timeout: helper did not exit within 50 ms");
  EXPECT_EQ(outcome(helper.run_elevated({"bind"}, 50ms)),
            "helper_timeout: elevated helper did not exit within 50 ms");
}

TEST_F(DriverHelperRun, ElevatedRunPassesArgumentsIntactAndLeavesNoResponseFile) {
  program.on("bind", {.output = R"({"ok":false})"});
  EXPECT_EQ(outcome(helper.run_elevated({"bind", "", R"({"a":"b \"c\""})", "中 文\\"}, kPatience)),
            R"({"ok":false})");
  EXPECT_THAT(program.calls().at(0), ElementsAre("bind", "", R"({"a":"b \"c\""})", "中 文\\",
                                                 "--response-file", EndsWith(".json")));

  program.on("bind", {.output = ""});
  EXPECT_THAT(outcome(helper.run_elevated({"bind"}, kPatience)),
              StartsWith("helper_decode_failed"));
  program.on("bind", {});
  EXPECT_THAT(outcome(helper.run_elevated({"bind"}, kPatience)),
              StartsWith("helper_empty_output: read elevated response file failed: "));
  EXPECT_THAT(list_files(root / "temp"), IsEmpty());
}

TEST_F(DriverHelperRun, RemembersWhereTheHelperWas) {
  must(helper.locate());
  must(remove_file(program.path()));
  EXPECT_THAT(outcome(helper.run({"status"}, kPatience)), StartsWith("helper_spawn_failed: \""));
  EXPECT_THAT(outcome(helper.run_elevated({"bind"}, kPatience)),
              HasSubstr("helper_elevation_failed: ShellExecuteExW failed: "));
}

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(quote_windows_arg(R"(C:\a\)"), R"(C:\a\)");
  EXPECT_EQ(quote_windows_arg(R"(a b\)"), R"("a b\\")");
  EXPECT_EQ(quote_windows_arg(R"(\")"), R"("\\\"")");
  EXPECT_EQ(quote_windows_arg("a\u3000"), "\"a\u3000\"");
}

}  // namespace
}  // namespace murel::test
