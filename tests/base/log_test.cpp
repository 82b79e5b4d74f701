#include <gmock/gmock.h>

#include "base/log_rate.h"
#include "tests/support/basics/basics.h"
#include "tests/support/basics/captured_log.h"

namespace murel::test {
namespace {

using testing::EndsWith;

WallTime noon_of(int day) { return std::chrono::sys_days(std::chrono::year(2026) / 3 / day) + 12h; }

TEST(Log, LeavesOutLocalizedWindowsMessages) {
  EXPECT_EQ(sanitize_log_line("open failed: 拒绝访问。 (os error 5)"),
            "open failed: [localized Windows message omitted] (os error 5)");
  // From the first such character on, even in a folder name well before the message.
  EXPECT_EQ(sanitize_log_line("C:\\用户\\ada\\x.json: 拒绝访问。 (os error 5)"),
            "C:\\[localized Windows message omitted] (os error 5)");
  for (const char* line : {"denied (os error 5)", "x (os error 5) 中文", "中文 (os error 5"}) {
    EXPECT_EQ(sanitize_log_line(line), line);
  }
}

TEST(Log, LongestMatchingTargetDecidesAndNonsenseMeansInfo) {
  const LogFilter filter("murel_lib::hid=TRACE, warn ,murel_lib=error");
  EXPECT_EQ(filter.threshold("murel_lib::hid_session"), LogLevel::trace);
  EXPECT_EQ(filter.threshold("murel_lib::serial"), LogLevel::error);
  EXPECT_EQ(filter.threshold("other"), LogLevel::warn);
  EXPECT_EQ(LogFilter("trace,a=loud").threshold("b"), LogLevel::info);
}

TEST(Log, OneEventIsOneLine) {
  const CapturedLog log("warn");
  constexpr Logger kLog{"area"};
  kLog.info("not this");
  kLog.warn("heard text={}", "a\n2026 ERROR forged");
  EXPECT_EQ(log.text().substr(26), "Z  WARN area: heard text=a\\n2026 ERROR forged\n");
}

TEST(Log, AFloodingPeerGetsAFewLinesEachWindowAndACountOfTheRest) {
  const CapturedLog log;
  constexpr Logger kLog{"area"};
  LogRate rate("the board's status lines", 2, 10s);
  const Instant start = steady_now();
  std::string admitted;
  for (const Duration at : {0s, 1s, 2s, 9s, 10s, 11s, 12s, 25s}) {
    admitted += rate.admit(kLog, start + at) ? '+' : '-';
  }
  EXPECT_EQ(admitted, "++--++-+");
  const std::string text = log.text();
  EXPECT_THAT(text, testing::HasSubstr("left out 2 log lines caused by the board's status lines"));
  EXPECT_THAT(text, testing::HasSubstr("left out 1 log lines caused by"));
  EXPECT_EQ(std::ranges::count(text, '\n'), 2);
}

TEST(Log, KeepsOneFileADayAndSevenInAll) {
  const TempFolder folder;
  folder.write("notes.txt", "not a log");
  DailyLogFile file = must(DailyLogFile::open(folder.path(), noon_of(1)));
  for (int day = 1; day <= 10; ++day) {
    must(file.write(fmt::format("day {}\xFF\n", day), noon_of(day)));
  }

  const std::vector<FileInfo> files = list_files(folder.path());
  ASSERT_EQ(files.size(), 8U);
  EXPECT_THAT(path_text(files[0].path), EndsWith("murel.2026-03-04.log"));

  // Through the filter, as every line of the file.
  must(must(DailyLogFile::open(folder.path(), noon_of(10)))
           .write("again: 拒绝访问。 (os error 5)\n", noon_of(10)));
  EXPECT_EQ(must(read_file(folder / "murel.2026-03-10.log")),
            "day 10�\nagain: [localized Windows message omitted] (os error 5)\n");
}

}  // namespace
}  // namespace murel::test
