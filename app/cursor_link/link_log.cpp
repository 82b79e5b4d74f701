#include "app/cursor_link/link_log.h"

#include "base/text.h"

namespace murel {
namespace {

constexpr size_t kSessionBufferSize = size_t{16} * 1024;

}  // namespace

LinkLog::Session::Session(Path file_path, File opened, Instant now)
    : path(std::move(file_path)), started(now), file(std::move(opened), kSessionBufferSize) {}

LinkLog::LinkLog(Clock& clock, Console console)
    : clock_(clock), console_(console ? std::move(console) : Console(print_beside_log)) {}

void LinkLog::console_only(std::string_view line) const { console_(escape_controls(line) + '\n'); }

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

void LinkLog::write(std::string_view tag, std::string_view text) {
  console_only(fmt::format("[VUZoz] [{}] {}", tag, text));
  append(tag, text);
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
