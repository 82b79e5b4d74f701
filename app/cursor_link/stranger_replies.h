// How many replies go to others than the paired phone. Anyone on the LAN may ask, and on a slow
// network the replies that wait in the system's queue hold up the phone's own, so only so many go
// out each second. Each sender's address has an allowance of its own beside the one of them all,
// so that one that floods spends none of another's: the phone that looks for this desktop, or an
// unpaired one that is told so, is answered whatever a stranger says. One thread at a time.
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

class StrangerReplies {
 public:
  // Whether one more reply to `address` may go at `now`; it is counted when it may.
  bool take(const std::string& address, Instant now);
  // Never more than a bound, however many addresses ask.
  size_t senders_kept() const { return senders_.size(); }

 private:
  void make_room(Instant now);

  // Each allowance is kept as the moment when it is whole again.
  std::map<std::string, Instant> senders_;
  Instant all_whole_at_{};
};

}  // namespace murel
