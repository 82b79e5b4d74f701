// A clock that moves only when told to, or when somebody sleeps on it: a sleep returns at once.
#pragma once

#include <atomic>

#include "base/thread.h"

namespace murel::test {

class ManualClock final : public Clock {
 public:
  Instant now() const override { return now_; }

  bool sleep_until(Instant deadline) override {
    for (Instant seen = now_; seen < deadline && !now_.compare_exchange_weak(seen, deadline);) {
    }
    return !this_thread::stop_requested();
  }

  void advance(Duration duration) { sleep_for(duration); }

 private:
  std::atomic<Instant> now_ = Instant(1h);
};

}  // namespace murel::test
