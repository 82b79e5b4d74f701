#include "app/hid/report_queue.h"

#include <utility>

namespace murel {

ReportQueue::Offered ReportQueue::offer(const HidReport& report, TouchClass touch_class) {
  {
    const std::lock_guard lock(mutex_);
    if (closed_) {
      return Offered::closed;
    }
    const uint64_t waiting = reports_.size();
    if (touch_class == TouchClass::move && waiting >= kSheddingDepth) {
      ++pressure_.dropped_moves;
      pressure_.dropped_depth_sum += waiting;
      pressure_.dropped_depth_max = std::max(pressure_.dropped_depth_max, waiting);
      return Offered::dropped;
    }
    reports_.push_back({report, touch_class, clock_.now()});
    pressure_.peak = std::max(pressure_.peak, waiting + 1);
  }
  changed_.notify_one();
  return Offered::queued;
}

void ReportQueue::close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

bool ReportQueue::is_closed() const {
  const std::lock_guard lock(mutex_);
  return closed_;
}

std::optional<QueuedReport> ReportQueue::take(Instant deadline) {
  std::unique_lock lock(mutex_);
  if (!clock_.wait_until(changed_, lock, deadline,
                         [this] { return closed_ || !reports_.empty(); })) {
    return std::nullopt;
  }
  return take_locked();
}

std::optional<QueuedReport> ReportQueue::try_take() {
  const std::lock_guard lock(mutex_);
  return take_locked();
}

std::optional<QueuedReport> ReportQueue::take_locked() {
  return reports_.empty() ? std::nullopt : std::optional(reports_.pop_front());
}

size_t ReportQueue::depth() const {
  const std::lock_guard lock(mutex_);
  return reports_.size();
}

QueuePressure ReportQueue::take_pressure() {
  const std::lock_guard lock(mutex_);
  const uint64_t waiting = reports_.size();
  QueuePressure pressure = std::exchange(pressure_, {.peak = waiting});
  pressure.depth = waiting;
  pressure.peak = std::max(pressure.peak, waiting);
  return pressure;
}

}  // namespace murel
