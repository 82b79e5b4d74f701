// Mouse motion on its way to the engine. However many batches arrive before the engine wakes, its
// channel carries one message. Any thread may use it.
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>

#include "base/numbers.h"

namespace murel::engine {

class MotionAccumulator {
 public:
  struct Sums {
    int64_t dx = 0;
    int64_t dy = 0;
  };

  // True when the engine has yet to be woken for this motion.
  [[nodiscard]] bool add(int64_t dx, int64_t dy) {
    const std::lock_guard lock(mutex_);
    sums_ = {saturating_add(sums_.dx, dx), saturating_add(sums_.dy, dy)};
    return !std::exchange(tick_pending_, true);
  }

  Sums take() {
    const std::lock_guard lock(mutex_);
    tick_pending_ = false;
    return std::exchange(sums_, {});
  }

 private:
  std::mutex mutex_;
  Sums sums_;
  bool tick_pending_ = false;
};

}  // namespace murel::engine
