// The reports of one session on their way to its worker. Any thread may offer; one takes.
#pragma once

#include <condition_variable>

#include "app/hid/hid_report.h"
#include "base/queue.h"

namespace murel {

struct QueuedReport {
  HidReport report;
  TouchClass touch_class = TouchClass::other;
  Instant enqueued_at{};
};

// What the queue went through since it was last asked.
struct QueuePressure {
  uint64_t depth = 0;
  uint64_t peak = 0;
  uint64_t dropped_moves = 0;
  // Of the depths at which they were dropped.
  uint64_t dropped_depth_sum = 0;
  uint64_t dropped_depth_max = 0;
};

class ReportQueue {
 public:
  // Reports are stamped, and waited for, on `clock`.
  explicit ReportQueue(Clock& clock = real_clock()) : clock_(clock) {}

  // From this depth on touch moves are dropped; nothing else is here.
  static constexpr size_t kSheddingDepth = 16;
  enum class Offered { queued, dropped, closed };

  // Never waits.
  Offered offer(const HidReport& report, TouchClass touch_class);
  // What is queued can still be taken.
  void close();
  bool is_closed() const;

  // None at the deadline, or when the queue is closed and empty.
  std::optional<QueuedReport> take(Instant deadline);
  std::optional<QueuedReport> try_take();

  Clock& clock() const { return clock_; }
  size_t depth() const;
  QueuePressure take_pressure();

 private:
  std::optional<QueuedReport> take_locked();

  Clock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  Ring<QueuedReport> reports_;
  bool closed_ = false;
  QueuePressure pressure_;
};

}  // namespace murel
