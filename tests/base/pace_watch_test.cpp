#include "base/pace_watch.h"

#include <gtest/gtest.h>

namespace murel::test {
namespace {

constexpr uint64_t kKiB = 1024;

// Over a quarter of an hour, second by second, the second in which a peer is first judged too far
// behind 4 KiB a second with a minute's allowance, or to have paused for too long.
std::optional<int> second_dropped(uint64_t at_once, uint64_t bytes, int every_seconds,
                                  Duration longest_pause) {
  const Instant start{};
  PaceWatch watch(
      {.least_bytes_per_second = 4 * kKiB, .most_behind = 60s, .longest_pause = longest_pause},
      start);
  watch.moved(at_once, start);
  for (int second = 1; second <= 900; ++second) {
    const Instant now = start + std::chrono::seconds(second);
    if (second % every_seconds == 0) {
      watch.moved(bytes, now);
    }
    if (!watch.check(now)) {
      EXPECT_LE(watch.gives_up_at(), now);
      return second;
    }
    EXPECT_GT(watch.gives_up_at(), now);
  }
  return std::nullopt;
}

TEST(PaceWatch, JudgesThePaceOverBurstsAndGivesNothingTakenAtOnceForLater) {
  constexpr Duration kAnyPause = Duration::max();
  const struct {
    const char* peer;
    uint64_t at_once;
    uint64_t bytes;
    int every_seconds;
    std::optional<int> dropped;
    Duration longest_pause = kAnyPause;
  } cases[] = {
      {"takes nothing", 0, 0, 1, 60},
      {"has its buffers take a megabyte, then nothing", 1024 * kKiB, 0, 1, 60},
      {"keeps the pace exactly", 0, 4 * kKiB, 1, std::nullopt},
      {"takes 5 KiB a second as a window of 95 KiB opens", 0, 95 * kKiB, 19, std::nullopt},
      {"takes 256 KiB at a time, 50 s apart", 0, 256 * kKiB, 50, std::nullopt},
      {"takes 3 KiB a second", 0, 3 * kKiB, 1, 240},
      {"has its buffers take 16 MiB, then takes 3 KiB a second", 16 * 1024 * kKiB, 3 * kKiB, 1,
       240},
      {"takes a minute's worth at a time, a minute and a second apart", 0, 240 * kKiB, 61, 60},
      {"keeps the pace in bursts 10 s apart, with pauses of 15 s allowed", 0, 40 * kKiB, 10,
       std::nullopt, 15s},
      {"keeps the pace in bursts 20 s apart, with pauses of 15 s allowed", 0, 80 * kKiB, 20, 15,
       15s},
      {"has its buffers take a megabyte, then nothing, with pauses of 15 s allowed", 1024 * kKiB, 0,
       1, 15, 15s},
  };
  for (const auto& peer : cases) {
    EXPECT_EQ(second_dropped(peer.at_once, peer.bytes, peer.every_seconds, peer.longest_pause),
              peer.dropped)
        << "a peer that " << peer.peer;
  }
}

}  // namespace
}  // namespace murel::test
