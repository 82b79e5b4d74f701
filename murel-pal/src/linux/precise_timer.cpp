#include "pal/precise_timer.h"

#include <sys/timerfd.h>

#include "base/thread.h"
#include "linux/descriptor.h"

namespace murel {

// Timed waits are fine-grained here without asking.
TimerResolution::TimerResolution() = default;
TimerResolution::~TimerResolution() = default;

struct PreciseTimer::Handles {
  // Unlike a time-out, a timer descriptor is exempt from the thread's 50 µs of timer slack.
  Descriptor timer{timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC)};
};

PreciseTimer::PreciseTimer() : handles_(std::make_unique<Handles>()) {}
PreciseTimer::~PreciseTimer() = default;

bool PreciseTimer::wait_until(Instant deadline) {
  // A time of zero would disarm the timer.
  const Duration since_boot = std::max(deadline.time_since_epoch(), Duration(1));
  const itimerspec setting{{}, {since_boot / 1s, (since_boot % 1s).count()}};
  if (timerfd_settime(handles_->timer.get(), TFD_TIMER_ABSTIME, &setting, nullptr) != 0) {
    return this_thread::sleep_until(deadline);
  }
  pollfd timer{handles_->timer.get(), POLLIN, 0};
  wait_for_descriptors({&timer, 1}, kNever);
  return !this_thread::stop_requested();
}

bool PreciseTimer::is_high_resolution() const { return static_cast<bool>(handles_->timer); }

}  // namespace murel
