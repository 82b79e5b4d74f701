// The link-traffic log: plain lines on standard error and, while a raw-touch test runs, in that
// test's file too. Any thread may write. Control characters are escaped, since much of the text
// comes from the network.
#pragma once

#include <functional>
#include <mutex>

#include "app/cursor_link/buffered_file.h"
#include "base/log.h"

namespace murel {

inline constexpr Logger kCursorLinkLog{"murel_lib::cursor_link"};

class LinkLog {
 public:
  using Console = std::function<void(std::string_view line)>;

  // Without a console, lines go to standard error.
  LinkLog(Clock& clock, Console console);

  // The desktop's own remarks, and what it sent or received.
  template <class... Args>
  void desktop(fmt::format_string<Args...> text, Args&&... args) {
    write("PC", fmt::vformat(text, fmt::make_format_args(args...)));
  }
  // What the phone has to say.
  template <class... Args>
  void phone(fmt::format_string<Args...> text, Args&&... args) {
    write("APP", fmt::vformat(text, fmt::make_format_args(args...)));
  }
  void file_only(std::string_view text) { append("PC", text); }
  void console_only(std::string_view line) const;

  // False when the file cannot be opened.
  bool begin_session(const Path& file);
  void end_session();
  std::optional<Path> session_path() const;

 private:
  struct Session {
    Session(Path file_path, File opened, Instant now);

    Path path;
    Instant started;
    BufferedFile file;
  };

  void write(std::string_view tag, std::string_view text);
  void append(std::string_view tag, std::string_view text);

  Clock& clock_;
  const Console console_;
  mutable std::mutex mutex_;
  std::optional<Session> session_;
};

}  // namespace murel
