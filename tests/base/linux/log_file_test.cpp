#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <future>
#include <thread>

#include "base/log_setup.h"
#include "tests/support/basics/basics.h"
#include "tests/support/basics/counted_lines.h"
#include "tests/support/basics/linux/resource_limit.h"

namespace murel::test {
namespace {

std::string todays_file_name() {
  const CivilTime date = to_utc(wall_now());
  return fmt::format("murel.{:04}-{:02}-{:02}.log", date.year, date.month, date.day);
}

// The day's file is a pipe that nobody reads while the lines come, so that the file's writer
// stalls and its queue fills; then it is read to the end, which the log's close writes the count
// of the last lines to.
TEST(LogFile, LinesThatTheFileHasNoRoomForAreCountedInTheirPlace) {
  constexpr int kLines = 200'000;
  const TempFolder folder;
  const std::string name = todays_file_name();
  const Path pipe = folder / name;
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);

  std::optional<LogSession> session;
  session.emplace(LogOptions{.folder = folder.path(), .console = [](std::string_view) {}});
  constexpr Logger kLog{"area"};
  for (int line = 0; line < kLines; ++line) {
    kLog.info("line {}", line);
  }
  std::string read;
  std::thread drain([&] {
    ASSERT_EQ(fcntl(reader, F_SETFL, 0), 0);
    std::array<char, 65'536> buffer;
    ssize_t count = 0;
    while ((count = ::read(reader, buffer.data(), buffer.size())) > 0) {
      read.append(buffer.data(), static_cast<size_t>(count));
    }
  });
  session.reset();
  drain.join();
  close(reader);
  if (todays_file_name() != name) {
    GTEST_SKIP() << "the day changed, and its lines went to the next day's file";
  }

  const CountedLines lines = follow_counted_lines(
      read, std::regex(R"(INFO area: line (\d+)$)"),
      std::regex(R"(WARN murel_lib::log: left out (\d+) lines of the log file)"));
  EXPECT_EQ(lines.accounted, kLines);
  EXPECT_GT(lines.counts, 0);
}

// The full day's file can take no more bytes, so its counts are lost; the next day's still can.
TEST(LogFile, TheNextDaysFileKeepsItsLinesWhenTheCountsOfTheDayBeforeCannotBeWritten) {
  constexpr uint64_t kMostBytes = 4096;
  const WallTime first_day = std::chrono::sys_days(std::chrono::year(2026) / 3 / 1) + 12h;
  const TempFolder folder;
  DailyLogFile file = must(DailyLogFile::open(folder.path(), first_day, kMostBytes));
  const std::string line = std::string(99, 'x') + '\n';
  for (int written = 0; written < 100; ++written) {
    must(file.write(line, first_day, written < 50 ? LineOrigin::peer : LineOrigin::own));
  }
  const rlim_t full = must(read_file(folder / "murel.2026-03-01.log")).size();
  (void)std::signal(SIGXFSZ, SIG_IGN);
  {
    const auto full_disk = limit(RLIMIT_FSIZE, full);
    for (const LineOrigin origin : {LineOrigin::own, LineOrigin::peer}) {
      must(file.write("the next day\n", first_day + 24h, origin));
    }
  }
  must(file.finish());
  // The day before's count is the line that could not be written.
  EXPECT_THAT(
      must(read_file(folder / "murel.2026-03-02.log")),
      testing::MatchesRegex("[^ ]+  WARN murel_lib::log: could not write 1 lines of the log "
                            "file: File too large \\(os error 27\\)\n"
                            "the next day\nthe next day caused_by=peer\n"));
}

// Bytes that this process has read, whether from a disk or not.
uint64_t bytes_read_so_far() {
  const std::string io = must(read_file("/proc/self/io"));
  return std::stoull(io.substr(io.find("rchar: ") + 7));
}

TEST(LogFile, AStartReadsNoMoreOfTheDaysFileThanItsCapAndNoPipe) {
  const TempFolder folder;
  const Path day = folder / todays_file_name();
  must(write_file(day, "a line caused_by=peer\n"));
  std::filesystem::resize_file(day, uint64_t{4} << 30);
  const uint64_t before = bytes_read_so_far();
  {
    const LogSession session(LogOptions{.folder = folder.path(), .console = [](auto) {}});
  }
  EXPECT_LT(bytes_read_so_far() - before, 2 * DailyLogFile::kMostBytesADay);

  // Nobody reads the pipe: the log goes on without its file rather than wait for a reader.
  must(remove_file(day));
  ASSERT_EQ(mkfifo(day.c_str(), 0600), 0);
  std::vector<std::string> printed;
  auto started = std::async(std::launch::async, [&] {
    const LogSession session(
        LogOptions{.folder = folder.path(),
                   .console = [&](std::string_view line) { printed.emplace_back(line); }});
    return session.writes_file();
  });
  if (started.wait_for(10s) == std::future_status::timeout) {
    const int reader = open(day.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    started.wait();
    close(reader);
    FAIL() << "the start waited for a reader of the pipe";
  }
  EXPECT_FALSE(started.get());
  EXPECT_THAT(printed, testing::ElementsAre(testing::StartsWith("log file appender failed: ")));
}

// A file size limit stands for the full disk: the line at the full point is cut, and what comes
// after it fails until the limit is lifted.
TEST(LogFile, AfterAFullDiskTheFileCountsTheLinesItCouldNotTakeAndEndsTheCutOne) {
  const TempFolder folder;
  const WallTime day = std::chrono::sys_days(std::chrono::year(2026) / 3 / 1) + 12h;
  DailyLogFile file = must(DailyLogFile::open(folder.path(), day));
  must(file.write("before\n", day));
  (void)std::signal(SIGXFSZ, SIG_IGN);
  {
    const auto full_disk = limit(RLIMIT_FSIZE, 10);
    for (const std::string_view line : {"cut at the full point\n", "lost\n", "lost too\n"}) {
      EXPECT_FALSE(file.write(line, day, LineOrigin::peer));
    }
  }
  must(file.write("after\n", day));
  must(file.write("and on\n", day));
  EXPECT_THAT(must(read_file(folder / "murel.2026-03-01.log")),
              testing::MatchesRegex("before\ncut\n"
                                    "[^ ]+  WARN murel_lib::log: could not write 3 lines of the "
                                    "log file: File too large \\(os error 27\\)\n"
                                    "after\nand on\n"));
}

}  // namespace
}  // namespace murel::test
