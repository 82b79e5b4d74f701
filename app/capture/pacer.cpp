#include "app/capture/pacer.h"

#include <emmintrin.h>

#include <utility>

#include "base/thread.h"

namespace murel {
namespace {

constexpr int kMostTicksMadeUp = 8;

}  // namespace

Instant TickSchedule::next_tick(Instant now, Duration period) {
  if (now > next_ + kMostTicksMadeUp * period) {
    next_ = now;
  }
  return std::exchange(next_, next_ + period);
}

std::optional<Instant> Pacer::wait_for_tick(uint32_t hertz) {
  const Instant now = steady_now();
  const Instant due = schedule_.next_tick(now, period_of(hertz));
  if (due - now > spin_) {
    timer_.wait_until(due - spin_);
  }
  while (!this_thread::stop_requested()) {
    if (steady_now() >= due) {
      return due;
    }
    _mm_pause();
  }
  return std::nullopt;
}

}  // namespace murel
