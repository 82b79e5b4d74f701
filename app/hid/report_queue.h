// The reports of one session on their way to its worker. Any thread may offer; one takes.
#pragma once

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
  virtual ~ReportQueue() = default;

  // From this depth on touch moves are dropped; nothing else ever is.
  static constexpr size_t kSheddingDepth = 16;
  enum class Offered { queued, dropped, closed };

  // Never waits.
  Offered offer(const HidReport& report, TouchClass touch_class);
  // What is queued can still be taken.
  void close() { reports_.close(); }
  bool is_closed() const { return reports_.is_closed(); }

  // None at the deadline, or when the queue is closed and empty. Virtual so that a test can offer
  // a report as a wait ends.
  virtual std::optional<QueuedReport> take(Instant deadline) { return reports_.pop(deadline); }
  std::optional<QueuedReport> try_take() { return reports_.try_pop(); }

  size_t depth() const { return reports_.size(); }
  QueuePressure take_pressure();

 private:
  Queue<QueuedReport> reports_;
  std::mutex pressure_mutex_;
  QueuePressure pressure_;
};

}  // namespace murel
