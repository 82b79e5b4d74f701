// How long the worker's reports waited and took, written to the runtime-performance log at most
// once a second. Only the worker's thread uses it.
#pragma once

#include "app/diagnostics/topic_log.h"
#include "app/hid/report_queue.h"
#include "base/json.h"

namespace murel {

class HidWorkerMetrics {
 public:
  HidWorkerMetrics(ReportQueue& queue, TopicLog& log) : queue_(queue), log_(log) {}

  void account(const QueuedReport& report, Duration queue_wait, Duration send_time);
  void count_dropped_taps(uint64_t taps) { dropped_taps_ += taps; }
  void flush_if_due(Instant now);
  // Writes nothing for a window in which nothing happened.
  void flush(Instant now);

 private:
  struct Timing {
    void add(Duration duration);
    Json value() const;

    uint64_t count = 0;
    uint64_t total_us = 0;
    uint64_t max_us = 0;
  };

  // One measure of the reports: of all, of each kind and of each class of touch.
  struct Breakdown {
    void add(const QueuedReport& report, Duration duration);
    void write_times(Json& metrics, std::string_view prefix) const;
    void write_counts(Json& metrics, std::string_view prefix) const;

    std::array<Timing, 8> groups{};
    std::array<uint64_t, 3> over_threshold{};
  };

  ReportQueue& queue_;
  TopicLog& log_;
  Breakdown queue_wait_;
  Breakdown send_time_;
  uint64_t dropped_taps_ = 0;
  std::optional<Instant> last_line_at_;
};

}  // namespace murel
