#include "http_room.h"

#include <algorithm>
#include <utility>

namespace murel {

HttpRoom::Verdict HttpRoom::make_room(const std::string& address) {
  const auto held = held_.find(address);
  const bool address_full = held != held_.end() && held->second >= places_per_address_;
  if (!address_full && present_ < places_) {
    return Verdict::welcome;
  }
  const auto giver =
      address_full ? std::ranges::find(idle_, address, &HttpGuest::address) : idle_.begin();
  if (giver == idle_.end()) {
    return address_full ? Verdict::address_full : Verdict::server_full;
  }
  HttpGuest& guest = **giver;
  leave(guest);
  guest.give_way();
  return Verdict::welcome;
}

void HttpRoom::enter(HttpGuest& guest) {
  guest.present_ = true;
  ++present_;
  ++held_[guest.address()];
  idle_.push_back(&guest);
}

void HttpRoom::idle(HttpGuest& guest) {
  idle_.remove(&guest);
  if (guest.present_) {
    idle_.push_back(&guest);
  }
}

void HttpRoom::leave(HttpGuest& guest) {
  if (!std::exchange(guest.present_, false)) {
    return;
  }
  idle_.remove(&guest);
  --present_;
  const auto held = held_.find(guest.address());
  if (--held->second == 0) {
    held_.erase(held);
  }
}

}  // namespace murel
