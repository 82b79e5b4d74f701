// Tells when a peer that takes a stream from us, or sends one, has fallen too far behind a least
// pace. For each second it owes the pace's bytes, and what it takes pays that off, but never in
// advance: what a socket's buffers take at once at the start earns nothing for later. So a peer
// that takes its bytes in bursts, as a TCP window opens, is judged by its pace over the bursts, and
// one that takes nothing is dropped once it is the whole allowance behind. One thread at a time.
#pragma once

#include "base/result.h"
#include "base/time.h"

namespace murel {

struct PaceLimits {
  uint64_t least_bytes_per_second = 4096;
  // How far behind that pace, in seconds of it, a peer may fall.
  Duration most_behind = 60s;
};

class PaceWatch {
 public:
  PaceWatch(const PaceLimits& limits, Instant start) : limits_(limits), owed_since_(start) {}

  void took(uint64_t bytes, Instant now);
  // Fails with the reason once the peer is too far behind.
  [[nodiscard]] Result<> check(Instant now) const;
  // When `check` fails unless the peer takes more before.
  Instant gives_up_at() const { return owed_since_ + limits_.most_behind; }

 private:
  const PaceLimits limits_;
  // The peer owes the pace for the time since then.
  Instant owed_since_;
};

}  // namespace murel
