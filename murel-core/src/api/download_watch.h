// Tells when a download has become of no use: nothing of its body came for a while, or so little
// that the line is far below any usable one. Only body bytes count: a server that sends header
// lines or interim replies sends nothing. One thread at a time.
#pragma once

#include "base/result.h"
#include "core/api/http_agent.h"

namespace murel {

class DownloadWatch {
 public:
  DownloadWatch(const DownloadLimits& limits, Instant start);

  void arrived(size_t body_bytes, Instant now);
  // Fails with the reason once the download is of no use.
  [[nodiscard]] Result<> check(Instant now);
  // When `check` can next fail.
  Instant next_check() const;

 private:
  const DownloadLimits limits_;
  Instant last_arrival_;
  // The slow window runs from here, and this much had arrived at its start.
  Instant window_start_;
  uint64_t at_window_start_ = 0;
  uint64_t received_ = 0;
};

}  // namespace murel
