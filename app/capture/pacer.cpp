#include "app/capture/pacer.h"

#include <utility>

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
  const Instant due = schedule_.next_tick(steady_now(), period_of(hertz));
  return timer_.wait_and_spin_until(due, spin_) ? std::optional(due) : std::nullopt;
}

}  // namespace murel
