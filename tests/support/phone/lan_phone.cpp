#include "tests/support/phone/lan_phone.h"

#include "base/crypto.h"

namespace murel::test {

LanPhone::LanPhone(uint16_t desktop_port, PhoneTraits traits)
    : CompanionApp(std::move(traits),
                   [this, desktop_port](std::string_view line) {
                     ignore_error(socket_.send_to({kLoopbackAddress, desktop_port}, bytes_of(line),
                                                  WhenFull::wait_a_moment),
                                  "a phone on UDP is not told of a loss either");
                   }),
      listener_(must(Thread::start("lan-phone", [this] { listen(); }))) {}

Json LanPhone::discover(std::string_view desktop_id) {
  const std::string nonce = random_uuid();
  say("MUDISCOVER/1 " + Json::object({{"desktopId", desktop_id}, {"nonce", nonce}}).dump());
  Json reply = json(next_line("MUHERE/1 "));
  const std::string message = fmt::format("{}|{}|{}|{}", desktop_id, reply["cursorPort"].dump(),
                                          reply["uploadPort"].dump(), nonce);
  if (reply["proof"] != to_hex(hmac_sha256(bytes_of(secret()), bytes_of(message)))) {
    throw std::runtime_error("the desktop's proof is wrong: " + reply.dump());
  }
  return reply;
}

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
