#include "base/log.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "base/log_setup.h"
#include "base/queue.h"
#include "base/text.h"
#include "base/thread.h"

namespace murel {
namespace {

constexpr size_t kMaxQueuedLines = 128'000;
constexpr std::array<std::string_view, 5> kLevelLabels{"TRACE", "DEBUG", " INFO", " WARN", "ERROR"};

void print_error(const std::string& text) {
  (void)std::fputs((text + '\n').c_str(), stderr);
  // The Windows C library buffers standard error when it is a pipe.
  (void)std::fflush(stderr);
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

class LineSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit LineSink(std::function<void(std::string_view)> take) : take_(std::move(take)) {}

 private:
  void sink_it_(const spdlog::details::log_msg& event) override {
    spdlog::memory_buf_t line;
    formatter_->format(event, line);
    take_({line.data(), line.size()});
  }
  void flush_() override {}

  std::function<void(std::string_view)> take_;
};

std::optional<DailyLogFile> open_log_file(const Path& folder) {
  if (const OsResult<> created = create_folders(folder); !created) {
    print_error("log dir create failed: " + created.error().text());
    return std::nullopt;
  }
  OsResult<DailyLogFile> file = DailyLogFile::open(folder, wall_now());
  if (!file) {
    print_error("log file appender failed: " + file.error().text());
    return std::nullopt;
  }
  return std::move(*file);
}

}  // namespace

struct LogSession::Outputs {
  explicit Outputs(LogOptions options) : filter(std::move(options.filter)) {
    if (options.console) {
      sinks.push_back(std::make_shared<LineSink>(std::move(options.console)));
    } else {
      sinks.push_back(std::make_shared<spdlog::sinks::stderr_color_sink_mt>(
          options.colour ? spdlog::color_mode::always : spdlog::color_mode::never));
    }
    if (options.folder && (file = open_log_file(*options.folder))) {
      start_file_writer();
    }
    for (const spdlog::sink_ptr& sink : sinks) {
      sink->set_formatter(std::make_unique<LineLayout>());
    }
  }

  ~Outputs() { lines.close(); }

  // spdlog's own queue can only wait or drop the oldest line; a full one must drop the newest.
  void start_file_writer() {
    Result<Thread> started = Thread::start(std::string(kLogWriterThread), [this] {
      while (const std::optional<std::string> line = lines.pop()) {
        ignore_error(file->write(*line, wall_now()), "the log cannot report on its own file");
      }
    });
    if (!started) {
      print_error("log file appender failed: " + started.error());
      return;
    }
    writer = std::move(*started);
    sinks.push_back(std::make_shared<LineSink>(
        [this](std::string_view line) { lines.push(std::string(line)); }));
  }

  LogFilter filter;
  std::vector<spdlog::sink_ptr> sinks;
  std::optional<DailyLogFile> file;
  Queue<std::string> lines{kMaxQueuedLines};
  Thread writer;
};

namespace {

// The level alone answers a disabled call, without a lock.
std::atomic<LogLevel> lowest_level = LogLevel::off;
std::mutex installed_mutex;
LogSession::Outputs* installed = nullptr;

}  // namespace

LogSession::LogSession(LogOptions options) {
  const std::lock_guard lock(installed_mutex);
  if (installed == nullptr) {
    outputs_ = std::make_unique<Outputs>(std::move(options));
    installed = outputs_.get();
    lowest_level = installed->filter.lowest_threshold();
  }
}

LogSession::~LogSession() {
  const std::lock_guard lock(installed_mutex);
  if (outputs_) {
    lowest_level = LogLevel::off;
    installed = nullptr;
  }
}

bool Logger::enabled(LogLevel level) const {
  if (level < lowest_level.load(std::memory_order_relaxed)) {
    return false;
  }
  const std::lock_guard lock(installed_mutex);
  return installed != nullptr && level >= installed->filter.threshold(target_);
}

void Logger::write(LogLevel level, fmt::string_view text, fmt::format_args args) const {
  if (!enabled(level)) {
    return;
  }
  const std::string message = escape_controls(fmt::vformat(text, args));
  const spdlog::details::log_msg event(target_, static_cast<spdlog::level::level_enum>(level),
                                       message);
  const std::lock_guard lock(installed_mutex);
  if (installed != nullptr) {
    for (const spdlog::sink_ptr& sink : installed->sinks) {
      sink->log(event);
    }
  }
}

void fatal(std::string_view reason) {
  print_error(fmt::format("fatal error: {}", reason));
  std::abort();
}

}  // namespace murel
