#include "tests/support/phone/lan_phone.h"

namespace murel::test {

LanPhone::LanPhone(uint16_t desktop_port, PhoneTraits traits)
    : CompanionApp(std::move(traits),
                   [this, desktop_port](std::string_view line) {
                     socket_.send_to({kLoopbackAddress, desktop_port}, bytes_of(line));
                   }),
      listener_(must(Thread::start("lan-phone", [this] { listen(); }))) {}

void LanPhone::listen() {
  while (!this_thread::stop_requested()) {
    const Instant next_ping = deadline_after(500ms);
    while (steady_now() < next_ping && !this_thread::stop_requested()) {
      if (const NetResult<Datagram> datagram = socket_.receive(next_ping)) {
        receive(datagram->bytes);
      }
    }
    say("PING -");
  }
}

}  // namespace murel::test
