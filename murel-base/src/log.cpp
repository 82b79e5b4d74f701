#include "base/log.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "base/log_setup.h"
#include "base/queue.h"
#include "base/text.h"
#include "base/thread.h"
#include "log_rates.h"
#include "log_standard_error.h"
#include "system.h"

namespace murel {
namespace {

constexpr size_t kMaxQueuedLines = 128'000;
// Far longer than any line that tells something, and short enough that a peer who makes us log
// its text cannot fill the disk with a few lines.
constexpr size_t kMaxMessageBytes = size_t{16} * 1024;
// How long a fatal error waits for its line to reach standard error and the file: a reader that
// does not read must not keep a broken process alive.
constexpr Duration kFatalPatience = 200ms;
constexpr std::array<std::string_view, 5> kLevelLabels{"TRACE", "DEBUG", " INFO", " WARN", "ERROR"};

// Each level's colour on a terminal, as escape sequences.
constexpr std::array<std::string_view, 5> kLevelColours{"\033[37m", "\033[36m", "\033[32m",
                                                        "\033[33m\033[1m", "\033[31m\033[1m"};
constexpr std::string_view kColourEnd = "\033[m";

bool print_to_standard_error(std::string_view text) {
  (void)std::fwrite(text.data(), 1, text.size(), stderr);
  // The Windows C library buffers standard error when it is a pipe.
  return std::fflush(stderr) == 0;
}

// "2026-03-01T09:30:00.000000Z  INFO target: message"
class LineLayout final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& event, spdlog::memory_buf_t& line) override {
    line.append(format_utc(event.time) + ' ');
    event.color_range_start = line.size();
    line.append(kLevelLabels.at(static_cast<size_t>(event.level)));
    event.color_range_end = line.size();
    fmt::format_to(std::back_inserter(line), " {}: {}\n", event.logger_name, event.payload);
  }

  std::unique_ptr<spdlog::formatter> clone() const override {
    return std::make_unique<LineLayout>();
  }
};

enum class Colour { never, on_levels };

class LineSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit LineSink(std::function<void(std::string_view)> take, Colour colour = Colour::never)
      : take_(std::move(take)), colour_(colour) {}

 private:
  void sink_it_(const spdlog::details::log_msg& event) override {
    spdlog::memory_buf_t line;
    formatter_->format(event, line);
    const std::string_view text(line.data(), line.size());
    if (colour_ == Colour::never || event.color_range_end <= event.color_range_start) {
      take_(text);
      return;
    }
    const std::string_view colour = kLevelColours.at(static_cast<size_t>(event.level));
    take_(fmt::format(
        "{}{}{}{}{}", text.substr(0, event.color_range_start), colour,
        text.substr(event.color_range_start, event.color_range_end - event.color_range_start),
        kColourEnd, text.substr(event.color_range_end)));
  }
  void flush_() override {}

  std::function<void(std::string_view)> take_;
  const Colour colour_;
};

// Whose line the sinks take now: set by the thread that logs, for as long as it hands its line to
// them, because spdlog's events carry no such mark.
thread_local LineOrigin origin_of_this_line = LineOrigin::own;

// A line on its way to the day's file.
struct FileLine {
  std::string text;
  LineOrigin origin = LineOrigin::own;
};

// A message longer than the bound keeps its start and says how much of it was cut.
std::string bounded_message(std::string message) {
  if (message.size() <= kMaxMessageBytes) {
    return message;
  }
  const std::string_view kept = cut_at_boundary(message, kMaxMessageBytes);
  return fmt::format("{} [cut: {} more bytes]", kept, message.size() - kept.size());
}

// What went wrong goes to `problems`, for standard error once it is set up.
std::optional<DailyLogFile> open_log_file(const Path& folder, uint64_t most_bytes_a_day,
                                          std::vector<std::string>& problems) {
  if (const OsResult<> created = create_folders(folder); !created) {
    problems.push_back("log dir create failed: " + created.error().text());
    return std::nullopt;
  }
  OsResult<DailyLogFile> file = DailyLogFile::open(folder, wall_now(), most_bytes_a_day);
  if (!file) {
    problems.push_back("log file appender failed: " + file.error().text());
    return std::nullopt;
  }
  return std::move(*file);
}

}  // namespace

std::string format_log_line(LogLevel level, std::string_view target, std::string_view message) {
  const spdlog::details::log_msg event(target, static_cast<spdlog::level::level_enum>(level),
                                       message);
  spdlog::memory_buf_t line;
  LineLayout().format(event, line);
  return {line.data(), line.size()};
}

struct LogSession::Outputs {
  explicit Outputs(LogOptions options) : filter(std::move(options.filter)) {
    std::vector<std::string> problems;
    if (options.folder &&
        (file = open_log_file(*options.folder, options.most_bytes_a_day, problems))) {
      start_file_writer(problems);
    }
    if (options.console) {
      console = std::move(options.console);
      sinks.push_back(std::make_shared<LineSink>(console));
    } else {
      start_standard_error(options.standard_error ? std::move(options.standard_error)
                                                  : print_to_standard_error);
      sinks.push_back(
          std::make_shared<LineSink>([this](std::string_view line) { standard_error->push(line); },
                                     options.colour ? Colour::on_levels : Colour::never));
    }
    for (const spdlog::sink_ptr& sink : sinks) {
      sink->set_formatter(std::make_unique<LineLayout>());
    }
    for (const std::string& problem : problems) {
      print(problem + '\n');
    }
    rate_teller =
        Thread::start_essential(std::string(kLogRateThread), tell_log_rates_until_stopped);
  }

  ~Outputs() { lines.close(); }

  // After `line`, no other line goes out, and the ones before it get until the deadline.
  void finish_with(std::string_view line, Instant deadline) {
    if (console) {
      console(std::string(line) + '\n');
      return;
    }
    if (writer.joinable()) {
      queue_for_file({format_log_line(LogLevel::error, "murel_lib", line)});
      lines.close();
    }
    standard_error->push(std::string(line) + '\n');
    standard_error->finish_until(deadline);
    std::unique_lock lock(file_mutex);
    file_done.wait_until(lock, deadline, [this] { return file_written || !writer.joinable(); });
  }

  void print(std::string_view line) {
    if (console) {
      console(line);
    } else {
      standard_error->push(line);
    }
  }

  void start_standard_error(StandardErrorLines::Write write) {
    standard_error.emplace(std::move(write), [in_file = file.has_value()](uint64_t dropped) {
      return format_log_line(
          LogLevel::warn, "murel_lib::log",
          fmt::format("left out {} lines of standard error, which was not read in "
                      "time{}",
                      dropped, in_file ? "; the log file has them, or counts them too" : ""));
    });
  }

  // Never waits. When the writer falls behind by a full queue, new lines are dropped and counted,
  // and the count goes into the file in their place once there is room.
  void queue_for_file(FileLine line) {
    const std::lock_guard lock(file_loss_mutex);
    if (file_dropped > 0) {
      if (!lines.push({file_loss_line(file_dropped)})) {
        ++file_dropped;
        return;
      }
      file_dropped = 0;
    }
    if (!lines.push(std::move(line))) {
      ++file_dropped;
    }
  }

  static std::string file_loss_line(uint64_t dropped) {
    return format_log_line(
        LogLevel::warn, "murel_lib::log",
        fmt::format("left out {} lines of the log file, which could not be written "
                    "in time",
                    dropped));
  }

  // The count of the lines dropped last, once no line waits behind them.
  std::optional<FileLine> next_for_file() {
    if (std::optional<FileLine> line = lines.try_pop()) {
      return line;
    }
    {
      const std::lock_guard lock(file_loss_mutex);
      if (file_dropped > 0) {
        return FileLine{file_loss_line(std::exchange(file_dropped, 0))};
      }
    }
    return lines.pop();
  }

  // spdlog's own queue can only wait or drop the oldest line; a full one must drop the newest.
  void start_file_writer(std::vector<std::string>& problems) {
    Result<Thread> started = Thread::start(std::string(kLogWriterThread), [this] {
      while (const std::optional<FileLine> line = next_for_file()) {
        ignore_error(file->write(line->text, wall_now(), line->origin),
                     "the log cannot report on its own file");
      }
      ignore_error(file->finish(), "the log cannot report on its own file");
      const std::lock_guard lock(file_mutex);
      file_written = true;
      file_done.notify_all();
    });
    if (!started) {
      problems.push_back("log file appender failed: " + started.error());
      return;
    }
    writer = std::move(*started);
    sinks.push_back(std::make_shared<LineSink>([this](std::string_view line) {
      queue_for_file({std::string(line), origin_of_this_line});
    }));
  }

  LogFilter filter;
  std::function<void(std::string_view)> console;
  std::vector<spdlog::sink_ptr> sinks;
  std::optional<DailyLogFile> file;
  Queue<FileLine> lines{kMaxQueuedLines};
  std::mutex file_loss_mutex;
  uint64_t file_dropped = 0;
  std::mutex file_mutex;
  std::condition_variable file_done;
  bool file_written = false;
  Thread writer;
  std::optional<StandardErrorLines> standard_error;
  Thread rate_teller;
};

namespace {

// The level alone answers a disabled call, without a lock.
std::atomic<LogLevel> lowest_level = LogLevel::off;
std::mutex installed_mutex;
LogSession::Outputs* installed = nullptr;

// The installed outputs, locked; fatal() must know whether its own thread holds them already.
class InstalledLock {
 public:
  InstalledLock() : lock_(installed_mutex) { held_here = true; }
  ~InstalledLock() { held_here = false; }
  InstalledLock(const InstalledLock&) = delete;
  InstalledLock& operator=(const InstalledLock&) = delete;

  static bool held_by_this_thread() { return held_here; }

 private:
  const std::lock_guard<std::mutex> lock_;
  static thread_local bool held_here;
};

thread_local bool InstalledLock::held_here = false;

}  // namespace

LogSession::LogSession(LogOptions options) {
  const InstalledLock lock;
  if (installed == nullptr) {
    outputs_ = std::make_unique<Outputs>(std::move(options));
    installed = outputs_.get();
    lowest_level = installed->filter.lowest_threshold();
  }
}

bool LogSession::writes_file() const { return outputs_ && outputs_->writer.joinable(); }

LogSession::~LogSession() {
  const InstalledLock lock;
  if (outputs_) {
    lowest_level = LogLevel::off;
    installed = nullptr;
  }
}

bool Logger::enabled(LogLevel level) const {
  if (level < lowest_level.load(std::memory_order_relaxed)) {
    return false;
  }
  const InstalledLock lock;
  return installed != nullptr && level >= installed->filter.threshold(target_);
}

void Logger::write(LogLevel level, fmt::string_view text, fmt::format_args args) const {
  if (!enabled(level)) {
    return;
  }
  const std::string message = bounded_message(escape_controls(fmt::vformat(text, args)));
  const spdlog::details::log_msg event(target_, static_cast<spdlog::level::level_enum>(level),
                                       message);
  const InstalledLock lock;
  if (installed != nullptr) {
    origin_of_this_line = caused_by_peer_ ? LineOrigin::peer : LineOrigin::own;
    for (const spdlog::sink_ptr& sink : installed->sinks) {
      sink->log(event);
    }
    origin_of_this_line = LineOrigin::own;
  }
}

void print_beside_log(std::string_view line) {
  const InstalledLock lock;
  if (installed != nullptr) {
    installed->print(line);
  } else {
    print_to_standard_error(line);
  }
}

void fatal(std::string_view reason) {
  const std::string line = fmt::format("fatal error: {}", reason);
  const Instant deadline = deadline_after(kFatalPatience);
  // A thread that holds them is setting the outputs up or taking them down.
  if (!InstalledLock::held_by_this_thread()) {
    // No other thread holds the lock for long: no line waits for its reader.
    const InstalledLock lock;
    if (installed != nullptr) {
      installed->finish_with(line, deadline);
      std::abort();
    }
  }
  write_standard_error_until(line + '\n', deadline);
  std::abort();
}

}  // namespace murel
