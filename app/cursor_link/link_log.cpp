#include "app/cursor_link/link_log.h"

#include "base/text.h"

namespace murel {
namespace {

constexpr size_t kSessionBufferSize = size_t{16} * 1024;
// Far more than a phone has to say while it is tested, and far less than would fill a disk. A
// phone's line is at most a datagram, or the bridge's largest text, of 8 KiB; the log puts a few
// words in front. One such line is no flood, and never costs the lines after it their place.
constexpr LogBudget kPhoneBudget{.bytes = 3 * 1024, .longest_line = 8 * 1024 + 256, .window = 1s};
// Others have nothing to say to the link; a few of their lines show that they knock.
constexpr LogBudget kStrangerBudget{.bytes = 1024, .window = 1s};

}  // namespace

LinkLog::Session::Session(Path file_path, File opened, Instant now)
    : path(std::move(file_path)), started(now), file(std::move(opened), kSessionBufferSize) {}

LinkLog::LinkLog(Clock& clock, Console console)
    : clock_(clock),
      console_(console ? std::move(console) : Console(print_beside_log)),
      phone_rate_("what the phone sent", kPhoneBudget,
                  [this](std::string_view text) { write("PC", text, Cause::desktop); }),
      stranger_rate_("what others sent to the phone link", kStrangerBudget,
                     [this](std::string_view text) { write("PC", text, Cause::desktop); }) {}

void LinkLog::file_only(std::string_view text, Cause cause) {
  if (admits(cause, text.size())) {
    append("PC", text);
  }
}

void LinkLog::console_only(std::string_view line, Cause cause) {
  if (admits(cause, line.size())) {
    console_(escape_controls(line) + '\n');
  }
}

bool LinkLog::begin_session(const Path& file) {
  OsResult<File> opened = File::open(file, File::Mode::append);
  if (opened) {
    const std::lock_guard lock(mutex_);
    session_.emplace(file, std::move(*opened), clock_.now());
  }
  return opened.has_value();
}

void LinkLog::end_session() {
  if (session_path()) {
    desktop("=== session end ===");
    const std::lock_guard lock(mutex_);
    session_.reset();
  }
}

std::optional<Path> LinkLog::session_path() const {
  const std::lock_guard lock(mutex_);
  return session_ ? std::optional(session_->path) : std::nullopt;
}

bool LinkLog::admits(Cause cause, size_t bytes) {
  switch (cause) {
    case Cause::desktop: return true;
    case Cause::phone: return phone_rate_.admit_line(bytes);
    case Cause::stranger: return stranger_rate_.admit_line(bytes);
  }
  return false;
}

void LinkLog::write(std::string_view tag, std::string_view text, Cause cause) {
  const std::string line = fmt::format("[VUZoz] [{}] {}", tag, text);
  if (admits(cause, line.size())) {
    console_(escape_controls(line) + '\n');
    append(tag, text);
  }
}

void LinkLog::append(std::string_view tag, std::string_view text) {
  const std::lock_guard lock(mutex_);
  if (session_) {
    const CivilTime time = to_utc(wall_now());
    ignore_error(session_->file.write(fmt::format(
                     "{:02}:{:02}:{:02}.{:03} +{:06}ms [{:>3}] {}\n", time.hour, time.minute,
                     time.second, time.microsecond / 1000,
                     whole_millis(clock_.now() - session_->started), tag, escape_controls(text))),
                 "a log cannot report on each of its own lines");
  }
}

}  // namespace murel
