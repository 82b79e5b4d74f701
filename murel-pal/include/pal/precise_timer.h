// Waits that end on time. An ordinary timed wait on Windows is rounded up to the system's tick of
// 15.6 ms, which a player would feel.
#pragma once

#include <memory>

#include "base/time.h"

namespace murel {

// While one exists, ordinary timed waits in this process are good to about a millisecond.
class TimerResolution {
 public:
  TimerResolution();
  TimerResolution(const TimerResolution&) = delete;
  TimerResolution& operator=(const TimerResolution&) = delete;
  ~TimerResolution();
};

// For a thread that ticks; make it on that thread. Falls back to ordinary waits where the system
// has no such timer.
class PreciseTimer {
 public:
  PreciseTimer();
  ~PreciseTimer();

  // False when the thread was asked to stop.
  bool wait_until(Instant deadline);
  // The same. Even this timer wakes late by an uneven amount, so the last `spin` is waited busily.
  bool wait_and_spin_until(Instant deadline, Duration spin);
  bool is_high_resolution() const;

 private:
  struct Handles;
  std::unique_ptr<Handles> handles_;
};

}  // namespace murel
