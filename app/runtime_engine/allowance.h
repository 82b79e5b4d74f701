// Bounds how often something may happen: so many times at once, and then at a steady rate. A
// profile can ask for output far faster than a phone or a page takes it, and their queues would
// grow for ever.
#pragma once

#include <algorithm>

namespace murel::engine {

class Allowance {
 public:
  Allowance(double burst, double per_millisecond) : burst_(burst), rate_(per_millisecond) {}

  bool take(double now_ms) {
    left_ = std::min(left_ + (now_ms - counted_at_ms_) * rate_, burst_);
    counted_at_ms_ = now_ms;
    if (left_ < 1) {
      return false;
    }
    --left_;
    return true;
  }

  void renew() { left_ = burst_; }
  void grant_one() { left_ = std::min(left_ + 1, burst_); }

 private:
  const double burst_;
  const double rate_;
  double left_ = burst_;
  double counted_at_ms_ = 0;
};

}  // namespace murel::engine
