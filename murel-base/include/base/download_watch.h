// Tells when a download has become of no use: nothing of its body came for a while, or so little
// that the line is far below any usable one. Only body bytes count: a server that sends header
// lines or interim replies sends nothing. It watches what a reader takes of an answer just as well.
// One thread at a time.
#pragma once

#include "base/result.h"
#include "base/time.h"

namespace murel {

// When a download that may be large on a slow line has failed. Only bytes of its body count.
struct DownloadLimits {
  // Without any.
  Duration idle = 15s;
  // Fewer than these on average over the window: far below any line that is of use.
  uint64_t least_bytes_per_second = 1024;
  Duration slow_window = 60s;
};

class DownloadWatch {
 public:
  DownloadWatch(const DownloadLimits& limits, Instant start);

  void arrived(size_t body_bytes, Instant now);
  // Fails with the reason once the download is of no use.
  [[nodiscard]] Result<> check(Instant now);
  // When `check` can next fail.
  Instant next_check() const;
  // When `check` fails unless more arrives before.
  Instant gives_up_at() const;

 private:
  const DownloadLimits limits_;
  Instant last_arrival_;
  // The slow window runs from here, and this much had arrived at its start.
  Instant window_start_;
  uint64_t at_window_start_ = 0;
  uint64_t received_ = 0;

  bool window_is_short() const;
};

}  // namespace murel
