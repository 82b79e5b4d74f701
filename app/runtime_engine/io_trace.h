// An optional recording of what passes through the engine, one JSON object a line, so that a
// developer can see which input made which touch.
#pragma once

#include <atomic>
#include <mutex>

#include "app/diagnostics/topic_log.h"
#include "app/runtime_engine/engine_command.h"

namespace murel::engine {

// The part that outlives an engine thread. Any thread may use it.
class IoTraceSwitch {
 public:
  void set(bool on) { on_ = on; }
  bool is_on() const { return on_; }

  std::optional<Path> open_path() const;
  void set_open_path(std::optional<Path> path);

 private:
  std::atomic<bool> on_ = false;
  mutable std::mutex mutex_;
  std::optional<Path> open_path_;
};

// Engine thread only. While it is off, a writer costs one test of a flag.
class IoTrace {
 public:
  static constexpr std::string_view kTopic = "io-trace";

  IoTrace(std::optional<Path> app_data, IoTraceSwitch& trace_switch);

  bool is_enabled() const { return file_.has_value(); }
  // A start that fails is logged, and leaves the trace off.
  void set_enabled(bool on);
  void flush_if_due();

  void profile(const Json& payload);
  void key(const command::Key& key);
  void wheel(double delta_y);
  void motion(Position delta);
  void cursor_pos(Position point);
  void cursor_tap(const command::CursorTap& tap);
  void release(std::string_view scope);
  void touch(const TouchReport& report);
  // The members of `fields` join the record, and replace those of the same name.
  void event(std::string_view kind, const Json& fields);
  void mapper_event(std::string_view kind, OwnerKey owner, Json fields);

 private:
  void start();
  void stop();
  void flush();
  void write_line(std::string_view direction, std::string_view kind, const Json& fields);

  const std::optional<Path> app_data_;
  IoTraceSwitch& switch_;
  std::optional<TopicFile> file_;
  std::string buffer_;
  Instant started_;
  Instant last_flush_;
  bool write_failing_ = false;
};

}  // namespace murel::engine
