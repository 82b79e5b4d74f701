#include "base/pace_watch.h"

#include <algorithm>

namespace murel {

void PaceWatch::took(uint64_t bytes, Instant now) {
  const double owed = as_seconds(now - owed_since_);
  const double paid =
      static_cast<double>(bytes) / static_cast<double>(limits_.least_bytes_per_second);
  owed_since_ =
      paid >= owed
          ? std::max(now, owed_since_)
          : owed_since_ + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(paid));
}

Result<> PaceWatch::check(Instant now) const {
  if (now >= gives_up_at()) {
    return fail("it fell {:g} s behind {} bytes a second", as_seconds(limits_.most_behind),
                limits_.least_bytes_per_second);
  }
  return {};
}

}  // namespace murel
