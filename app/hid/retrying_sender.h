// Sends one report, and tries to get past a failure that may be passing: twice more at once, then
// twice after rebuilding the transport. It gives up sooner rather than deliver a touch that is
// seconds old, or keep rebuilding a link that does not hold. It keeps what the reports of every
// sender have left down on the phone, for each touch report's count. One thread.
#pragma once

#include "app/hid/hid_transport.h"
#include "base/queue.h"

namespace murel {

class RetryingSender {
 public:
  RetryingSender(HidTransport& transport, Clock& clock) : transport_(transport), clock_(clock) {}

  // A failure is the last attempt's.
  [[nodiscard]] HidSendOutcome send(const HidReport& report);

 private:
  HidSendOutcome retry(const HidReport& report, const HidSendFailure& cause, int attempt);
  HidSendOutcome rebuild(const HidReport& report, const HidSendFailure& cause, int round);
  bool spend_rebuild();

  HidTransport& transport_;
  Clock& clock_;
  Ring<Instant> recent_rebuilds_;
  ContactsOnPhone on_phone_;
};

}  // namespace murel
