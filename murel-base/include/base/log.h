// The structured log. Any thread may log, and none waits for the file. Each area declares its
// target once, and writes fields as " name={}" after the message:
//
//   inline constexpr Logger kLog{"murel_lib::hid_session"};
//   kLog.info("hid session started transport={}", name);
#pragma once

#include <fmt/core.h>

#include <string_view>

namespace murel {

enum class LogLevel { trace, debug, info, warn, error, off };

class Logger {
 public:
  constexpr explicit Logger(std::string_view target) : target_(target) {}

  // The same target, for a line that another party's traffic caused and a LogRate let through:
  // such lines may fill only a share of the day's file, so that the program's own warnings and
  // errors still find room in it.
  constexpr Logger caused_by_peer() const {
    Logger peers = *this;
    peers.caused_by_peer_ = true;
    return peers;
  }

  // Ask first where an argument is costly to make; formatting itself is skipped anyway.
  bool enabled(LogLevel level) const;

  template <class... Args>
  void trace(fmt::format_string<Args...> text, Args&&... args) const {
    write(LogLevel::trace, text, fmt::make_format_args(args...));
  }
  template <class... Args>
  void debug(fmt::format_string<Args...> text, Args&&... args) const {
    write(LogLevel::debug, text, fmt::make_format_args(args...));
  }
  template <class... Args>
  void info(fmt::format_string<Args...> text, Args&&... args) const {
    write(LogLevel::info, text, fmt::make_format_args(args...));
  }
  template <class... Args>
  void warn(fmt::format_string<Args...> text, Args&&... args) const {
    write(LogLevel::warn, text, fmt::make_format_args(args...));
  }
  template <class... Args>
  void error(fmt::format_string<Args...> text, Args&&... args) const {
    write(LogLevel::error, text, fmt::make_format_args(args...));
  }

 private:
  // Escapes control characters, so one event is always one line.
  void write(LogLevel level, fmt::string_view text, fmt::format_args args) const;

  std::string_view target_;
  bool caused_by_peer_ = false;
};

// A line for standard error that is no log event, such as the phone link's traffic: it takes its
// turn with the log's own lines and, like them, never waits for a reader. Without a log session it
// goes straight to standard error.
void print_beside_log(std::string_view line);

// For a broken invariant or a start-up that cannot go on: says why and ends the process.
[[noreturn]] void fatal(std::string_view reason);

}  // namespace murel
