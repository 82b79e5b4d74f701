#include "app/runtime_engine/io_trace.h"

#include "app/runtime_engine/log.h"

namespace murel::engine {
namespace {

constexpr std::string_view kNote = "Murel input→touch trace (PC key/mouse in, pad touch out)";
constexpr size_t kBufferSize = 8192;
constexpr Duration kFlushInterval = 250ms;

// With four decimals.
double to_percent(uint32_t coordinate) {
  return std::round(static_cast<double>(coordinate) / kMaxTouchCoordinate * 1'000'000) / 10'000;
}

}  // namespace

std::optional<Path> IoTraceSwitch::open_path() const {
  const std::lock_guard lock(mutex_);
  return open_path_;
}

void IoTraceSwitch::set_open_path(std::optional<Path> path) {
  const std::lock_guard lock(mutex_);
  open_path_ = std::move(path);
}

IoTrace::IoTrace(std::optional<Path> app_data, IoTraceSwitch& trace_switch)
    : app_data_(std::move(app_data)), switch_(trace_switch) {}

void IoTrace::set_enabled(bool on) {
  if (on && !file_) {
    start();
  } else if (!on && file_) {
    stop();
  }
}

void IoTrace::start() {
  Result<TopicFile> file = TopicFile::create(app_data_, kTopic, kNote);
  if (!file) {
    kLog.warn("io-trace: could not start log: {}", file.error());
    return;
  }
  file_ = std::move(*file);
  write_failing_ = false;
  started_ = last_flush_ = steady_now();
  switch_.set_open_path(file_->path);
  kLog.info("io-trace: logging started path={}", path_text(file_->path));
}

void IoTrace::stop() {
  flush();
  const std::string path = path_text(file_->path);
  file_.reset();
  switch_.set_open_path(std::nullopt);
  kLog.info("io-trace: logging stopped path={}", path);
}

void IoTrace::flush_if_due() {
  if (!buffer_.empty() && steady_now() - last_flush_ >= kFlushInterval) {
    flush();
  }
}

// A full disk loses these records and nothing else. A failing disk is told once, not at every
// flush, and again once it takes records anew.
void IoTrace::flush() {
  const OsResult<> written = file_->file.write(buffer_);
  if (!written && !write_failing_) {
    kLog.warn("io-trace: write failed, records are lost until a write succeeds: {} path={}",
              written.error(), path_text(file_->path));
  } else if (written && write_failing_) {
    kLog.info("io-trace: writing again path={}", path_text(file_->path));
  }
  write_failing_ = !written;
  buffer_.clear();
  last_flush_ = steady_now();
}

void IoTrace::write_line(std::string_view direction, std::string_view kind, const Json& fields) {
  Json record =
      Json::object({{"dir", direction}, {"kind", kind}, {"t", as_millis(steady_now() - started_)}});
  for (const auto& [name, value] : fields.members()) {
    record.set(name, value);
  }
  buffer_ += record.dump();
  buffer_ += '\n';
  if (buffer_.size() >= kBufferSize) {
    flush();
  }
}

void IoTrace::profile(const Json& payload) {
  if (file_) {
    write_line("meta", "profile", Json::object({{"profile", payload}, {"tsMs", unix_millis()}}));
  }
}

void IoTrace::key(const command::Key& key) {
  if (file_) {
    write_line(
        "in", "key",
        Json::object({{"key", key.key_name}, {"src", name_of(key.source)}, {"down", key.down}}));
  }
}

void IoTrace::wheel(double delta_y) {
  if (file_) {
    write_line("in", "wheel", Json::object({{"deltaY", delta_y}}));
  }
}

void IoTrace::motion(Position delta) {
  if (file_) {
    write_line("in", "motion", Json::object({{"dx", delta.x}, {"dy", delta.y}}));
  }
}

void IoTrace::cursor_pos(Position point) {
  if (file_) {
    write_line("in", "cursorPos", to_json(point));
  }
}

void IoTrace::cursor_tap(const command::CursorTap& tap) {
  if (file_) {
    write_line("in", "cursorTap",
               Json::object({{"tap", name_of(tap.kind)}, {"x", tap.point.x}, {"y", tap.point.y}}));
  }
}

void IoTrace::release(std::string_view scope) {
  if (file_) {
    write_line("in", "release", Json::object({{"scope", scope}}));
  }
}

void IoTrace::touch(const TouchReport& report) {
  if (file_) {
    write_line("out", "touch",
               Json::object({{"id", report.contact_id},
                             {"tip", report.tip},
                             {"x", report.x},
                             {"y", report.y},
                             {"xPct", to_percent(report.x)},
                             {"yPct", to_percent(report.y)},
                             {"count", report.count}}));
  }
}

void IoTrace::event(std::string_view kind, const Json& fields) {
  if (file_) {
    write_line("evt", kind, fields);
  }
}

void IoTrace::mapper_event(std::string_view kind, OwnerKey owner, Json fields) {
  fields.set("owner", owner);
  event(kind, fields);
}

}  // namespace murel::engine
