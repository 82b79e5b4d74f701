#include "base/download_watch.h"

#include <algorithm>

namespace murel {

DownloadWatch::DownloadWatch(const DownloadLimits& limits, Instant start)
    : limits_(limits), last_arrival_(start), window_start_(start) {}

void DownloadWatch::arrived(size_t body_bytes, Instant now) {
  received_ += body_bytes;
  last_arrival_ = now;
}

Result<> DownloadWatch::check(Instant now) {
  if (now - last_arrival_ >= limits_.idle) {
    return fail("nothing of the body arrived for {:g} s", as_seconds(limits_.idle));
  }
  if (now - window_start_ < limits_.slow_window) {
    return {};
  }
  // Windows that follow each other: a rate that stays low fails in the first one that ends.
  if (window_is_short()) {
    return fail("less than {} bytes a second arrived over {:g} s", limits_.least_bytes_per_second,
                as_seconds(limits_.slow_window));
  }
  window_start_ = now;
  at_window_start_ = received_;
  return {};
}

Instant DownloadWatch::next_check() const {
  return std::min(last_arrival_ + limits_.idle, window_start_ + limits_.slow_window);
}

Instant DownloadWatch::gives_up_at() const {
  // A window that has its share already passes, and the next one then fails when nothing comes.
  const Instant window_end = window_start_ + (window_is_short() ? 1 : 2) * limits_.slow_window;
  return std::min(last_arrival_ + limits_.idle, window_end);
}

bool DownloadWatch::window_is_short() const {
  const double least =
      static_cast<double>(limits_.least_bytes_per_second) * as_seconds(limits_.slow_window);
  return static_cast<double>(received_ - at_window_start_) < least;
}

}  // namespace murel
