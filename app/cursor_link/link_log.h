// The link-traffic log: plain lines on standard error and, while a raw-touch test runs, in that
// test's file too. Any thread may write. Control characters are escaped, since much of the text
// comes from the network, and the lines that what came in causes are held to a budget, since the
// phone or a stranger decides how much comes. The phone and strangers have a budget each, so that
// a stranger's flood never silences the phone in use.
#pragma once

#include <functional>
#include <mutex>

#include "app/cursor_link/buffered_file.h"
#include "base/log.h"
#include "base/log_rate.h"

namespace murel {

inline constexpr Logger kCursorLinkLog{"murel_lib::cursor_link"};

class LinkLog {
 public:
  using Console = std::function<void(std::string_view line)>;

  // Without a console, lines go to standard error.
  LinkLog(Clock& clock, Console console);

  enum class Cause {
    desktop,  // the desktop's own doing, or the page's: never held back
    phone,    // what the linked phone sent, or anything through the bridge, which only a phone
              // reaches: within the phone's budget
    stranger  // what anyone else sent: within a budget of its own
  };

  // The desktop's own remarks, and what it sent.
  template <class... Args>
  void desktop(fmt::format_string<Args...> text, Args&&... args) {
    write("PC", fmt::vformat(text, fmt::make_format_args(args...)), Cause::desktop);
  }
  // What came in from the phone.
  template <class... Args>
  void heard(fmt::format_string<Args...> text, Args&&... args) {
    write("PC", fmt::vformat(text, fmt::make_format_args(args...)), Cause::phone);
  }
  // What came in from a sender that may be anyone (PhoneLink::cause_of tells).
  template <class... Args>
  void heard_from(Cause sender, fmt::format_string<Args...> text, Args&&... args) {
    write("PC", fmt::vformat(text, fmt::make_format_args(args...)), sender);
  }
  // What the phone has to say.
  template <class... Args>
  void phone(fmt::format_string<Args...> text, Args&&... args) {
    write("APP", fmt::vformat(text, fmt::make_format_args(args...)), Cause::phone);
  }
  void file_only(std::string_view text, Cause cause = Cause::desktop);
  void console_only(std::string_view line, Cause cause = Cause::desktop);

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

  bool admits(Cause cause, size_t bytes);
  void write(std::string_view tag, std::string_view text, Cause cause);
  void append(std::string_view tag, std::string_view text);

  Clock& clock_;
  const Console console_;
  mutable std::mutex mutex_;
  std::optional<Session> session_;
  // Never used under `mutex_`; they tell of what they held back through `write`.
  LogRate phone_rate_;
  LogRate stranger_rate_;
};

}  // namespace murel
