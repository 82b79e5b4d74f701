#include "app/cursor_link/stranger_replies.h"

#include <gmock/gmock.h>

#include "base/log.h"

namespace murel::test {
namespace {

constexpr Instant kStart = Instant(1h);
constexpr const char* kPhone = "192.168.1.20";

// Over `seconds`, one request each millisecond from every one of `flooders` in turn, and one from
// the phone each second: how many replies each side was allowed.
struct Shares {
  int flooders = 0;
  int phone = 0;
};

Shares shares_beside(StrangerReplies& replies, int flooders, int seconds) {
  Shares taken;
  for (int ms = 0; ms < seconds * 1000; ++ms) {
    const Instant now = kStart + ms * 1ms;
    taken.flooders +=
        replies.take(fmt::format("10.0.{}.{}", ms % flooders / 256, ms % flooders % 256), now);
    if (ms % 1000 == 500) {
      taken.phone += replies.take(kPhone, now);
    }
  }
  return taken;
}

TEST(StrangerReplies, OneSendersFloodSpendsNothingOfAnothersShare) {
  StrangerReplies replies{kEachSendersReplies, kAllStrangersReplies};
  const Shares taken = shares_beside(replies, 1, 10);
  EXPECT_EQ(taken.phone, 10);
  EXPECT_LE(taken.flooders, kEachSendersReplies.at_once + kEachSendersReplies.per_second * 10);
  EXPECT_GE(taken.flooders, kEachSendersReplies.per_second * 10);
}

TEST(StrangerReplies, AnAppsHandshakesAtOnceAreAllAnsweredJustAfterItLookedForTheDesktop) {
  StrangerReplies replies{kEachSendersReplies, kAllStrangersReplies};
  EXPECT_TRUE(replies.take(kPhone, kStart));
  for (uint32_t hello = 1; hello < kEachSendersReplies.at_once; ++hello) {
    EXPECT_TRUE(replies.take(kPhone, kStart + 1ms)) << hello;
  }
  EXPECT_FALSE(replies.take(kPhone, kStart + 1ms));
}

TEST(StrangerReplies, ManySendersTogetherGetNoMoreThanAllOfThemMayAndAreNotAllKept) {
  StrangerReplies replies{kEachSendersReplies, kAllStrangersReplies};
  const Shares taken = shares_beside(replies, 1000, 10);
  EXPECT_LE(taken.flooders + taken.phone,
            kAllStrangersReplies.at_once + kAllStrangersReplies.per_second * 10);
  EXPECT_LE(replies.senders_kept(), 256U);
}

}  // namespace
}  // namespace murel::test
