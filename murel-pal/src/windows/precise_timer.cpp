#include "pal/precise_timer.h"

#include "windows/handle.h"
// Needs windows.h first.
#include <timeapi.h>

#include "base/thread.h"

namespace murel {
namespace {

// Windows 10 1803 and later; MinGW has no macro for it.
constexpr DWORD kHighResolutionTimer = 0x2;

}  // namespace

TimerResolution::TimerResolution() { timeBeginPeriod(1); }
TimerResolution::~TimerResolution() { timeEndPeriod(1); }

struct PreciseTimer::Handles {
  TimerResolution resolution;
  Handle timer{CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS)};
};

PreciseTimer::PreciseTimer() : handles_(std::make_unique<Handles>()) {}
PreciseTimer::~PreciseTimer() = default;

bool PreciseTimer::wait_until(Instant deadline) {
  if (const Instant now = steady_now(); now < deadline) {
    const HANDLE timer = handles_->timer.get();
    // Negative means relative, in units of 100 ns.
    const LARGE_INTEGER due{.QuadPart = -((deadline - now) / 100ns + 1)};
    if (timer == nullptr || SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) == FALSE) {
      return this_thread::sleep_until(deadline);
    }
    wait_for_handles({&timer, 1}, kNever);
  }
  return !this_thread::stop_requested();
}

bool PreciseTimer::is_high_resolution() const { return static_cast<bool>(handles_->timer); }

}  // namespace murel
