// Where a mapper last put the cursor, kept for the capture to put the system's pointer there too.
// Any thread may use it.
#pragma once

#include <mutex>
#include <optional>
#include <utility>

#include "app/runtime_engine/position.h"

namespace murel::engine {

class CursorHint {
 public:
  void publish(Position percent) {
    const std::lock_guard lock(mutex_);
    hint_ = Position{bounded(percent.x, 0, 100), bounded(percent.y, 0, 100)};
  }

  // In percent of the phone's screen. Each hint is answered once.
  std::optional<Position> take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(hint_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::optional<Position> hint_;
};

}  // namespace murel::engine
