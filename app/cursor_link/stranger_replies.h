// How many replies go to others than the paired phone. Anyone on the LAN may ask, and on a slow
// network the replies that wait in the system's queue hold up the phone's own, so only so many go
// out each second. Each sender's address has an allowance of its own beside the one of them all,
// so that one that floods spends none of another's. Answers to a discovery that names this
// desktop have allowances of their own, which nothing else spends: however many addresses
// strangers say their lines from, the phone's own included, the phone finds its desktop. One
// thread at a time.
#pragma once

#include <map>
#include <string>

#include "base/time.h"

namespace murel {

// So many at once, earned back one by one at so many a second.
struct ReplyAllowance {
  uint32_t at_once = 0;
  uint32_t per_second = 0;
};

// More than a phone lawfully asks: it looks for the desktop once a second, and may say the
// handful of lines that it has at once, just after.
inline constexpr ReplyAllowance kEachSendersReplies{.at_once = 8, .per_second = 2};
// Small against the slowest network that the link serves (16 kbit/s holds about a dozen of its
// replies a second), and room for a few senders beside one that floods.
inline constexpr ReplyAllowance kAllStrangersReplies{.at_once = 8, .per_second = 8};

// Answers to a discovery that names this desktop. The paired phone asks once a second: room for it
// beside one other address that asks as often as it may. With the lines', within the 2 KB a
// second of a 16 kbit/s network while strangers flood either kind, or both with old apps' HELLOs
// and nonces of the usual length; floods of both with the longest replies go a fifth beyond.
inline constexpr ReplyAllowance kEachDiscoverersReplies{.at_once = 3, .per_second = 1};
inline constexpr ReplyAllowance kAllDiscoverersReplies{.at_once = 4, .per_second = 2};

class StrangerReplies {
 public:
  StrangerReplies(ReplyAllowance each, ReplyAllowance all) : each_(each), all_(all) {}

  // Whether one more reply to `address` may go at `now`; it is counted when it may.
  bool take(const std::string& address, Instant now);
  const ReplyAllowance& each() const { return each_; }
  const ReplyAllowance& all() const { return all_; }
  // Never more than a bound, however many addresses ask.
  size_t senders_kept() const { return senders_.size(); }

 private:
  void make_room(Instant now);

  const ReplyAllowance each_;
  const ReplyAllowance all_;

  // Each allowance is kept as the moment when it is whole again.
  std::map<std::string, Instant> senders_;
  Instant all_whole_at_{};
};

}  // namespace murel
