#include "base/pace_watch.h"

#include <algorithm>

namespace murel {

void PaceWatch::moved(uint64_t bytes, Instant now) {
  if (bytes == 0) {
    return;
  }
  last_moved_ = std::max(last_moved_, now);
  const double owed = as_seconds(now - paid_until_);
  const double paid =
      static_cast<double>(bytes) / static_cast<double>(limits_.least_bytes_per_second);
  paid_until_ =
      paid >= owed
          ? std::max(now, paid_until_)
          : paid_until_ + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(paid));
}

Result<> PaceWatch::check(Instant now) const {
  if (now >= deadline_after(limits_.longest_pause, last_moved_)) {
    return fail("no byte moved for {:g} s", as_seconds(limits_.longest_pause));
  }
  if (now >= deadline_after(limits_.most_behind, paid_until_)) {
    return fail("it fell {:g} s behind {} bytes a second", as_seconds(limits_.most_behind),
                limits_.least_bytes_per_second);
  }
  return {};
}

Instant PaceWatch::gives_up_at() const {
  return std::min(deadline_after(limits_.longest_pause, last_moved_),
                  deadline_after(limits_.most_behind, paid_until_));
}

}  // namespace murel
