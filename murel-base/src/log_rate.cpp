#include "base/log_rate.h"

#include <utility>

namespace murel {

LogRate::LogRate(std::string_view cause, uint32_t lines_per_window, Duration window)
    : cause_(cause), lines_per_window_(lines_per_window), window_(window) {}

bool LogRate::admit(const Logger& log, Instant now) {
  uint64_t held_back = 0;
  {
    const std::lock_guard lock(mutex_);
    if (!started_ || now - window_start_ >= window_) {
      started_ = true;
      window_start_ = now;
      admitted_ = 0;
    }
    if (admitted_ == lines_per_window_) {
      ++held_back_;
      return false;
    }
    ++admitted_;
    held_back = std::exchange(held_back_, 0);
  }
  if (held_back > 0) {
    log.warn("left out {} log lines caused by {}", held_back, cause_);
  }
  return true;
}

}  // namespace murel
