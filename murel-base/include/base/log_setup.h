// Where the log goes: standard error and one file a day. Without a LogSession nothing is logged.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "base/log.h"

namespace murel {

// Directives such as "warn,murel_lib::serial_link=trace"; the longest matching target decides.
class LogFilter {
 public:
  // "info" when the text does not parse.
  explicit LogFilter(std::string_view directives = "info");

  LogLevel threshold(std::string_view target) const;
  LogLevel lowest_threshold() const;

 private:
  struct Directive {
    std::string target;
    LogLevel level;
  };
  std::vector<Directive> directives_;
};

// One line of the log as it is written now, with its line feed, for the log's own remarks.
std::string format_log_line(LogLevel level, std::string_view target, std::string_view message);

// Leaves out a Windows error message in the user's language, keeping its number.
std::string sanitize_log_line(std::string_view line);

// Who made a line of the log: the program itself, or another party whose traffic it logs.
enum class LineOrigin { own, peer };

// "murel.YYYY-MM-DD.log" by UTC date, at most seven of them, and each of at most `most_bytes`: the
// lines of a day whose file is full are left out, and counted in it when the day or the log ends.
// The lines that peers cause stop at half of that, so that a peer within its budget cannot keep
// the program's own warnings out for the rest of the day; they are marked in the file, so that
// the half holds for the day's file however many starts wrote it. Lines that the system does not
// take, as on a full disk, are counted in the file once it takes one again. One thread at a time.
class DailyLogFile {
 public:
  static constexpr uint64_t kMostBytesADay = uint64_t{32} * 1024 * 1024;

  [[nodiscard]] static OsResult<DailyLogFile> open(Path folder, WallTime now,
                                                   uint64_t most_bytes = kMostBytesADay);
  [[nodiscard]] OsResult<> write(std::string_view line, WallTime now,
                                 LineOrigin origin = LineOrigin::own);
  // Counts, in the day's file, what it had no room for.
  [[nodiscard]] OsResult<> finish();

 private:
  DailyLogFile(Path folder, std::string name, File file, uint64_t size, uint64_t peer_bytes,
               uint64_t most_bytes);
  OsResult<> leave_out_peer_line();
  OsResult<> append(std::string_view text);

  Path folder_;
  std::string name_;
  File file_;
  uint64_t size_;
  uint64_t most_bytes_;
  uint64_t left_out_ = 0;
  // Of this day's file, by every start that wrote it.
  uint64_t peer_bytes_;
  uint64_t peer_left_out_ = 0;
  // The lines that the system did not take, as on a full disk, since the last that it took; the
  // next line that it takes comes after their count.
  uint64_t unwritten_ = 0;
  std::string first_failure_;
  // The file ends inside a line that a failure cut.
  bool cut_ = false;
};

struct LogOptions {
  LogFilter filter{};
  std::optional<Path> folder{};
  uint64_t most_bytes_a_day = DailyLogFile::kMostBytesADay;
  bool colour = false;
  // Writes to standard error, on a thread of the log's own: it may wait while the reader falls
  // behind, but must give up when that thread is asked to stop, and answer false once nobody
  // reads. Without it, the C library's standard error, which may wait for ever.
  std::function<bool(std::string_view bytes)> standard_error{};
  // Takes the place of standard error, for tests. Called at once, by the thread that logs.
  std::function<void(std::string_view line)> console{};
};

// The threads that end with the log session, after the last line: the file's writer, standard
// error's, and the one that tells, when a window ends, of lines that a LogRate held back.
inline constexpr std::string_view kLogWriterThread = "murel-log";
inline constexpr std::string_view kStandardErrorThread = "murel-stderr";
inline constexpr std::string_view kLogRateThread = "murel-log-rates";
inline constexpr std::array kLogThreads{kLogWriterThread, kStandardErrorThread, kLogRateThread};

// The process-wide log, for as long as this object lives; its end completes the file.
// While one exists, a second one does nothing.
class LogSession {
 public:
  explicit LogSession(LogOptions options);
  ~LogSession();

  // Whether this session writes the daily file.
  bool writes_file() const;

  struct Outputs;

 private:
  std::unique_ptr<Outputs> outputs_;
};

}  // namespace murel
