// Tells when a peer that takes a stream from us, or sends one, has fallen too far behind a least
// pace: a reader of an answer, a sender of an upload, a download's server. For each second it owes
// the pace's bytes, and what moves pays that off, but never in advance: what a socket's buffers
// take at once at the start earns nothing for later. So a peer that moves its bytes in bursts, as a
// TCP window opens, is judged by its pace over the bursts, and one that moves nothing is given up
// once it is the whole allowance behind, or sooner after a pause that is too long. One thread at a
// time.
#pragma once

#include "base/result.h"
#include "base/time.h"

namespace murel {

struct PaceLimits {
  uint64_t least_bytes_per_second = 4096;
  // How far behind that pace, in seconds of it, a peer may fall.
  Duration most_behind = 60s;
  // How long it may move nothing at all.
  Duration longest_pause = Duration::max();
};

class PaceWatch {
 public:
  PaceWatch(const PaceLimits& limits, Instant start)
      : limits_(limits), paid_until_(start), last_moved_(start) {}

  // Bytes that the peer took, or that came from it.
  void moved(uint64_t bytes, Instant now);
  // Fails with the reason once the peer is too far behind.
  [[nodiscard]] Result<> check(Instant now) const;
  // When `check` fails unless more moves before.
  Instant gives_up_at() const;

 private:
  const PaceLimits limits_;
  // The peer has kept the pace up to then, and owes it for the time since.
  Instant paid_until_;
  Instant last_moved_;
};

}  // namespace murel
