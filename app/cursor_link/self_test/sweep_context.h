// What one sweep works with: its identity, the phone's reports and its artifact file.
#pragma once

#include "app/cursor_link/self_test/records.h"
#include "base/queue.h"

namespace murel {

// The phone's reports, on their way from the receiving threads to the sweep's. Sending never waits.
class PhoneEventChannel {
 public:
  void send(CalReport::Body report);
  // None at the deadline; an error when the sweep's thread is asked to stop.
  [[nodiscard]] Result<std::optional<CalReport::Body>> receive(Clock& clock, Instant deadline);
  std::optional<CalReport::Body> try_receive();

 private:
  std::mutex mutex_;
  std::condition_variable_any sent_;
  Ring<CalReport::Body> reports_;
};

// For the sweep's thread only.
class ArtifactWriter {
 public:
  explicit ArtifactWriter(File file);

  template <class Record>
  [[nodiscard]] Result<> write(const Record& record) {
    return explained(file_.write(to_json(record).dump() + '\n'));
  }
  // Also fails when an earlier flush has.
  [[nodiscard]] Result<> flush() { return explained(file_.flush()); }

 private:
  static Result<> explained(const OsResult<>& outcome);

  BufferedFile file_;
};

// Made before the sweep's thread starts. Other threads may set `cancel_flag` and send events.
struct SweepContext {
  bool is_cancelled() const;
  // The time budget counts from the begin of the raw-touch test.
  bool is_out_of_time() const;
  bool should_stop() const { return is_cancelled() || is_out_of_time(); }
  uint64_t elapsed_ms() const { return session.millis_at(link.clock.now()); }

  PhoneLink& link;
  RawTest& raw_test;
  const RawTestSession session;
  const std::string id;
  // None when there is no application data folder.
  const std::optional<Path> artifact_path;
  std::atomic<bool> cancel_flag = false;
  PhoneEventChannel events{};
};

}  // namespace murel
