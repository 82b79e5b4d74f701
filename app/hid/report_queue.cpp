#include "app/hid/report_queue.h"

#include <utility>

namespace murel {

ReportQueue::Offered ReportQueue::offer(const HidReport& report, TouchClass touch_class) {
  const uint64_t waiting = depth();
  const bool drop =
      touch_class == TouchClass::move && waiting >= kSheddingDepth && !reports_.is_closed();
  if (!drop && !reports_.push({report, touch_class, steady_now()})) {
    return Offered::closed;
  }
  const std::lock_guard lock(pressure_mutex_);
  if (!drop) {
    pressure_.peak = std::max(pressure_.peak, waiting + 1);
    return Offered::queued;
  }
  ++pressure_.dropped_moves;
  pressure_.dropped_depth_sum += waiting;
  pressure_.dropped_depth_max = std::max(pressure_.dropped_depth_max, waiting);
  return Offered::dropped;
}

QueuePressure ReportQueue::take_pressure() {
  const uint64_t waiting = depth();
  const std::lock_guard lock(pressure_mutex_);
  QueuePressure pressure = std::exchange(pressure_, {.peak = waiting});
  pressure.depth = waiting;
  pressure.peak = std::max(pressure.peak, waiting);
  return pressure;
}

}  // namespace murel
