#include "app/cursor_link/stranger_replies.h"

#include <algorithm>

namespace murel {
namespace {

// Far more senders than a LAN has phones; one that is forgotten has only its whole allowance
// again, and the allowance of all of them still holds.
constexpr size_t kMostSendersKept = 256;

Duration interval_of(const ReplyAllowance& allowance) {
  return std::chrono::duration_cast<Duration>(1s) / allowance.per_second;
}

bool may_take(Instant whole_at, const ReplyAllowance& allowance, Instant now) {
  return whole_at <= now + (allowance.at_once - 1) * interval_of(allowance);
}

void spend(Instant& whole_at, const ReplyAllowance& allowance, Instant now) {
  whole_at = std::max(whole_at, now) + interval_of(allowance);
}

}  // namespace

bool StrangerReplies::take(const std::string& address, Instant now) {
  auto sender = senders_.find(address);
  if (sender == senders_.end()) {
    make_room(now);
    sender = senders_.emplace(address, now).first;
  }
  // Neither is spent unless both allow, so that a sender refused its own share takes nothing
  // from the others'.
  if (!may_take(sender->second, each_, now) || !may_take(all_whole_at_, all_, now)) {
    return false;
  }
  spend(sender->second, each_, now);
  spend(all_whole_at_, all_, now);
  return true;
}

void StrangerReplies::make_room(Instant now) {
  if (senders_.size() < kMostSendersKept) {
    return;
  }
  // A whole allowance is the same as none kept.
  std::erase_if(senders_, [&](const auto& sender) { return sender.second <= now; });
  if (senders_.size() >= kMostSendersKept) {
    senders_.erase(
        std::ranges::min_element(senders_, {}, [](const auto& sender) { return sender.second; }));
  }
}

}  // namespace murel
