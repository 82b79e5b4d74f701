// Tells the page that a phone asked for the companion app's package. Anyone on the LAN may ask as
// often as they like, so the page hears of it at most once in each spacing; what is held back is
// counted, and the log gives the count with the next event that goes out, or at exit. Any thread
// may use it.
#pragma once

#include <mutex>

#include "app/lan/lan_network.h"
#include "host/events.h"

namespace murel {

class PackageAccessEvents {
 public:
  static constexpr Duration kSpacing = 1s;

  PackageAccessEvents(EventSink& events, const LanNetworkState& network, const Clock& clock)
      : events_(events), network_(network), clock_(clock) {}
  ~PackageAccessEvents();

  void tell();

 private:
  EventSink& events_;
  const LanNetworkState& network_;
  const Clock& clock_;
  std::mutex mutex_;
  std::optional<Instant> last_told_;
  uint64_t held_back_ = 0;
};

}  // namespace murel
