#include <gmock/gmock.h>

#include <regex>

#include "base/log_rate.h"
#include "base/text.h"
#include "base/thread.h"
#include "tests/support/basics/basics.h"
#include "tests/support/basics/captured_log.h"
#include "tests/support/basics/counted_lines.h"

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
  LogRate rate("the board's status lines", {.lines = 2, .window = 10s});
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

TEST(Log, AFloodThatStopsIsToldOfWhenItsWindowEndsOrAtTheLatestWhenItsRateGoes) {
  const CapturedLog log;
  constexpr Logger kLog{"area"};
  std::vector<std::string> said;
  {
    LogRate hour("an hour's window", {.lines = 1, .window = 1h});
    LogRate moment("a moment's window", {.lines = 1, .window = 20ms});
    LogRate bytes("the bytes", {.bytes = 100, .window = 1h},
                  [&](std::string_view text) { said.emplace_back(text); });
    for (int line = 0; line < 3; ++line) {
      EXPECT_EQ(hour.admit(kLog), line == 0);
      EXPECT_EQ(moment.admit(kLog), line == 0);
    }
    EXPECT_TRUE(eventually([&] {
      return log.text().find("left out 2 log lines caused by a moment's window") !=
             std::string::npos;
    }));
    EXPECT_THAT(log.text(), testing::Not(testing::HasSubstr("hour")));

    std::string admitted;
    for (const size_t size : {60, 60, 40, 1}) {
      admitted += bytes.admit_line(size) ? '+' : '-';
    }
    // After the first that does not fit, not even a smaller one.
    EXPECT_EQ(admitted, "+---");
    EXPECT_THAT(said, testing::IsEmpty());
  }
  EXPECT_THAT(log.text(), testing::HasSubstr("left out 2 log lines caused by an hour's window"));
  EXPECT_THAT(said, testing::ElementsAre("left out 3 log lines caused by the bytes"));
}

TEST(Log, OneLongLineGetsThroughButAFloodOfThemGetsOnlyTheBudget) {
  std::vector<std::string> said;
  LogRate rate("long lines", {.bytes = 100, .longest_line = 250, .window = 10s},
               [&](std::string_view text) { said.emplace_back(text); });
  const Instant start = steady_now();
  std::string admitted;
  for (const auto& [at, size] : std::vector<std::pair<Duration, size_t>>{
           {0s, 250}, {1s, 90}, {2s, 20}, {3s, 1}, {10s, 100}, {11s, 20}, {40s, 250}, {41s, 61}}) {
    admitted += rate.admit_line(size, start + at) ? '+' : '-';
  }
  // The long line and the next get through, and the windows after them pay for it.
  EXPECT_EQ(admitted, "++--+-+-");
  EXPECT_THAT(said, testing::ElementsAre("left out 2 log lines caused by long lines",
                                         "left out 1 log lines caused by long lines"));

  // A minute of long lines, which touches seven windows, gets their budget and one long line.
  size_t bytes = 0;
  for (int second = 0; second < 60; ++second) {
    bytes += rate.admit_line(250, start + 1min + second * 1s) ? 250 : 0;
  }
  EXPECT_LE(bytes, 7 * 100 + 250);
  EXPECT_GE(bytes, 250);
}

TEST(Log, ABudgetOfLinesAndBytesHoldsBackAtWhicheverEndsFirst) {
  LogRate rate("the board's status lines", {.lines = 2, .bytes = 100, .window = 10s},
               [](std::string_view) {});
  const Instant start = steady_now();
  std::string admitted;
  for (const auto& [at, size] : std::vector<std::pair<Duration, size_t>>{
           {0s, 10}, {1s, 10}, {2s, 10}, {10s, 90}, {11s, 20}}) {
    admitted += rate.admit_line(size, start + at) ? '+' : '-';
  }
  EXPECT_EQ(admitted, "++-+-");
}

TEST(Log, ARateThatTellsMayUseAnyOther) {
  const CapturedLog log;
  constexpr Logger kLog{"area"};
  LogRate inner("the inner lines", {.lines = 1, .window = 1h});
  std::atomic<int> told = 0;
  LogRate outer("the outer lines", {.bytes = 10, .window = 20ms}, [&](std::string_view text) {
    // The second is held back, and so wakes the teller that calls this.
    for (int line = 0; line < 2; ++line) {
      if (inner.admit(kLog)) {
        kLog.info("{}", text);
      }
    }
    ++told;
  });
  EXPECT_TRUE(outer.admit_line(10));
  EXPECT_FALSE(outer.admit_line(10));
  ASSERT_TRUE(eventually([&] { return told > 0; }));
  EXPECT_THAT(log.text(), testing::HasSubstr("left out 1 log lines caused by the outer lines"));
}

TEST(Log, ALineTooLongIsCutAndSaysHowMuch) {
  const CapturedLog log;
  constexpr Logger kLog{"area"};
  const std::string display(6 * 1024, 'd');
  kLog.info("whole {}", display);
  kLog.info("long {}", std::string(100'000, 'x'));
  EXPECT_THAT(log.text(), testing::HasSubstr("whole " + display + "\n"));
  EXPECT_THAT(log.text(), testing::HasSubstr(" long " + std::string(16 * 1024 - 5, 'x') +
                                             " [cut: 83621 more bytes]\n"));
}

// Standard error's reader stalls while the lines come, then reads again.
TEST(Log, LinesThatStandardErrorHasNoRoomForAreCountedInTheirPlace) {
  constexpr int kLines = 5'000;
  std::mutex mutex;
  std::condition_variable_any changed;
  bool reading = false;
  std::string read;
  int writes = 0;
  std::optional<LogSession> session;
  session.emplace(LogOptions{.standard_error = [&](std::string_view bytes) {
    std::unique_lock lock(mutex);
    const bool woken = this_thread::wait_until(changed, lock, kNever, [&] { return reading; });
    read += bytes;
    ++writes;
    changed.notify_all();
    return woken;
  }});
  constexpr Logger kLog{"area"};
  for (int line = 0; line < kLines; ++line) {
    kLog.info("line {} {}", line, std::string(80, 'x'));
  }
  {
    std::unique_lock lock(mutex);
    reading = true;
    changed.notify_all();
    // The write that stalled, and then all that waited behind it.
    changed.wait(lock, [&] { return writes >= 2; });
  }
  kLog.info("read again");
  session.reset();

  // Each count stands where the lines that it counts would have been, and the rest came in order.
  const CountedLines lines =
      follow_counted_lines(read, std::regex(R"(INFO area: line (\d+) )"),
                           std::regex(R"(left out (\d+) lines of standard error)"));
  EXPECT_EQ(lines.accounted, kLines);
  EXPECT_GT(lines.counts, 0);
  EXPECT_THAT(read, testing::EndsWith("INFO area: read again\n"));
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

TEST(Log, ADaysFileThatIsFullCountsTheRestOfTheDay) {
  constexpr uint64_t kMostBytes = 4096;
  const TempFolder folder;
  const std::string line = std::string(99, 'x') + '\n';
  const auto written_on = [&](int day) {
    return must(read_file(folder / fmt::format("murel.2026-03-0{}.log", day)));
  };
  // The lines kept, and those counted as left out.
  const auto accounted = [&](const std::string& text) {
    const std::regex count(R"(left out (\d+) lines of this day)");
    int lines = 0;
    for (const std::string_view piece : split(text, '\n')) {
      const std::string kept(piece);
      std::smatch found;
      if (kept + '\n' == line) {
        ++lines;
      } else if (std::regex_search(kept, found, count)) {
        lines += std::stoi(found[1].str());
      }
    }
    return lines;
  };
  {
    DailyLogFile file = must(DailyLogFile::open(folder.path(), noon_of(1), kMostBytes));
    for (int written = 0; written < 100; ++written) {
      must(file.write(line, noon_of(1)));
    }
    must(file.write("the next day\n", noon_of(2)));
    for (int written = 0; written < 100; ++written) {
      must(file.write(line, noon_of(2)));
    }
    must(file.finish());
  }
  // Another start of the same day knows how full its file is.
  DailyLogFile again = must(DailyLogFile::open(folder.path(), noon_of(2), kMostBytes));
  must(again.write(line, noon_of(2)));
  must(again.finish());

  for (const int day : {1, 2}) {
    const std::string text = written_on(day);
    EXPECT_LE(text.size(), kMostBytes);
    EXPECT_EQ(accounted(text), day == 1 ? 100 : 101) << text;
  }
  EXPECT_THAT(written_on(2), testing::StartsWith("the next day\n"));
}

TEST(Log, LinesThatPeersCauseLeaveHalfOfTheDaysFileToTheProgramsOwn) {
  constexpr uint64_t kMostBytes = 16 * 1024;
  constexpr int kPeerLines = 200;
  const TempFolder folder;
  {
    const LogSession session(LogOptions{.folder = folder.path(),
                                        .most_bytes_a_day = kMostBytes,
                                        .standard_error = [](std::string_view) { return true; }});
    constexpr Logger kLog{"area"};
    for (int line = 0; line < kPeerLines; ++line) {
      kLog.caused_by_peer().info("display state {} {}", line, std::string(100, 'd'));
    }
    for (int line = 0; line < 20; ++line) {
      kLog.warn("our own warning {}", line);
    }
  }
  const std::vector<FileInfo> files = list_files(folder.path());
  ASSERT_EQ(files.size(), 1U);
  const std::string text = must(read_file(files[0].path));
  EXPECT_LE(text.size(), kMostBytes);
  int kept = 0;
  int counted = 0;
  for (const std::string_view line : split(text, '\n')) {
    const std::string whole(line);
    std::smatch found;
    if (whole.find("INFO area: display state") != std::string::npos) {
      ++kept;
    } else if (std::regex_search(whole, found,
                                 std::regex(R"(left out (\d+) lines of this day that others)"))) {
      counted += std::stoi(found[1].str());
    }
  }
  EXPECT_GT(kept, 0);
  EXPECT_EQ(kept + counted, kPeerLines) << text;
  for (int line = 0; line < 20; ++line) {
    EXPECT_THAT(text, testing::HasSubstr(fmt::format("WARN area: our own warning {}\n", line)));
  }
}

// Each start of the day floods the file with peers' lines, then warns; the file begins with the
// lines of an older build, which did not mark its peers' lines.
TEST(Log, ThePeersHalfHoldsForTheDaysFileHoweverManyStartsWroteIt) {
  constexpr uint64_t kMostBytes = 16 * 1024;
  constexpr int kStarts = 3;
  constexpr int kPeerLines = 100;
  const TempFolder folder;
  const std::string older_build = format_log_line(LogLevel::info, "area", "display state old");
  folder.write("murel.2026-03-01.log", older_build);
  for (int start = 1; start <= kStarts; ++start) {
    DailyLogFile file = must(DailyLogFile::open(folder.path(), noon_of(1), kMostBytes));
    for (int line = 0; line < kPeerLines; ++line) {
      const std::string text =
          fmt::format("start {} display state {} {}", start, line, std::string(100, 'd'));
      must(file.write(format_log_line(LogLevel::info, "area", text), noon_of(1), LineOrigin::peer));
    }
    must(file.write(format_log_line(LogLevel::warn, "area", fmt::format("start {} warns", start)),
                    noon_of(1)));
    must(file.finish());
  }

  const std::string text = must(read_file(folder / "murel.2026-03-01.log"));
  EXPECT_LE(text.size(), kMostBytes);
  EXPECT_THAT(text, testing::StartsWith(older_build));
  uint64_t peer_bytes = 0;
  std::array<int, kStarts + 1> accounted{};
  for (const std::string_view line : split(text, '\n')) {
    const std::string whole(line);
    std::smatch found;
    if (std::regex_search(whole, found,
                          std::regex(R"(start (\d) display state \d+ d+ caused_by=peer$)"))) {
      peer_bytes += whole.size() + 1;
      ++accounted.at(std::stoul(found[1].str()));
    }
  }
  EXPECT_LE(peer_bytes, kMostBytes / 2);
  // Each start's own count of the peers' lines it left out, in the order of the starts.
  const std::regex count(R"(left out (\d+) lines of this day that others caused)");
  int start = 0;
  for (auto found = std::sregex_iterator(text.begin(), text.end(), count);
       found != std::sregex_iterator(); ++found) {
    accounted.at(++start) += std::stoi((*found)[1].str());
  }
  for (start = 1; start <= kStarts; ++start) {
    EXPECT_EQ(accounted.at(start), kPeerLines) << start;
    EXPECT_THAT(text, testing::HasSubstr(fmt::format("WARN area: start {} warns\n", start)));
  }
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("lines of this day, whose file")));
}

}  // namespace
}  // namespace murel::test
