// Ticks at a steady rate, for a flush loop. Make it on the thread that ticks.
#pragma once

#include <optional>

#include "pal/precise_timer.h"

namespace murel {

// Ticks fall on fixed times, so they do not drift. A short stall is made up for by ticking back to
// back; after a long one the schedule starts afresh.
class TickSchedule {
 public:
  explicit TickSchedule(Instant first) : next_(first) {}

  Instant next_tick(Instant now, Duration period);

 private:
  Instant next_;
};

class Pacer {
 public:
  // The last `spin` before a tick is waited busily.
  Pacer(Instant first, Duration spin) : schedule_(first), spin_(spin) {}

  // Answers the time that the tick was due, or none when the thread is asked to stop.
  std::optional<Instant> wait_for_tick(uint32_t hertz);
  bool is_high_resolution() const { return timer_.is_high_resolution(); }

 private:
  TimerResolution resolution_;
  PreciseTimer timer_;
  TickSchedule schedule_;
  const Duration spin_;
};

constexpr Duration period_of(uint32_t hertz) { return Duration(1s) / hertz; }

}  // namespace murel
