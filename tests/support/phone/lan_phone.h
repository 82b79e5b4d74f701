// The companion app on a UDP socket of its own, on loopback. It pings twice a second.
#pragma once

#include "base/thread.h"
#include "pal/socket.h"
#include "tests/support/phone/companion_app.h"

namespace murel::test {

class LanPhone : public CompanionApp {
 public:
  explicit LanPhone(uint16_t desktop_port, PhoneTraits traits = {});

  // Answers the desktop's reply; throws unless that proves it to hold this phone's secret.
  Json discover(std::string_view desktop_id);

 private:
  void listen();

  UdpSocket socket_ = must(UdpSocket::bind({kLoopbackAddress, 0}));
  Thread listener_;
};

}  // namespace murel::test
