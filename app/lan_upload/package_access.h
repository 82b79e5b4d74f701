// Tells the page that a phone asked for the companion app's package. Anyone on the LAN may ask as
// often as they like, so the page hears of it at most once in each spacing: a request that finds
// the spacing over is told at once, and the last of those that came within it is told when it
// ends, so that nobody who asks at the start of each spacing can keep the page from hearing a
// phone that asks after them. What is held back is counted, and the log gives the count with the
// next event that goes out, or at exit. Any thread may use it.
#pragma once

#include <condition_variable>
#include <mutex>

#include "app/lan/lan_network.h"
#include "base/thread.h"
#include "host/events.h"

namespace murel {

class PackageAccessEvents {
 public:
  static constexpr Duration kSpacing = 1s;

  PackageAccessEvents(EventSink& events, const LanNetworkState& network, Clock& clock)
      : events_(events), network_(network), clock_(clock) {}
  ~PackageAccessEvents();

  void tell();

 private:
  struct Access {
    std::string at;
    uint64_t generation = 0;
  };

  void emit(const Access& access, uint64_t held_back);
  // The teller's thread: each held request goes out when its spacing ends.
  void tell_held();

  EventSink& events_;
  const LanNetworkState& network_;
  Clock& clock_;
  std::mutex mutex_;
  std::condition_variable_any held_one_;
  // No event goes out before then.
  Instant next_free_{};
  std::optional<Access> held_;
  uint64_t held_back_ = 0;
  Thread teller_;
};

}  // namespace murel
