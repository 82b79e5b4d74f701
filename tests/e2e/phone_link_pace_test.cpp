#include <gmock/gmock.h>

#include <set>

#include "pal/process.h"
#include "tests/support/basics/linux/private_network.h"
#include "tests/support/headless/headless_app.h"
#include "tests/support/phone/lan_phone.h"

namespace murel::test {
namespace {

void tc(const std::vector<std::string>& arguments) {
  Process process = must(Process::spawn({.program = "tc", .arguments = arguments}));
  std::string said;
  const std::optional<int> code = must(process.wait(
      patience(), [&](Process::Stream /*stream*/, std::string_view bytes) { said += bytes; }));
  if (code != 0) {
    throw std::runtime_error("tc failed: " + said);
  }
}

// What the program sends from `port` leaves at 16 kbit/s, and waits in a queue long enough to
// fill the socket's buffer, as on a slow wireless network. The rest goes at once.
void shape_replies_from(uint16_t port) {
  tc({"qdisc", "add", "dev", "lo", "root", "handle", "1:", "htb", "default", "10"});
  tc({"class", "add", "dev", "lo", "parent", "1:", "classid", "1:10", "htb", "rate", "10gbit"});
  tc({"class", "add", "dev", "lo", "parent", "1:", "classid", "1:30", "htb", "rate", "16kbit",
      "ceil", "16kbit"});
  tc({"qdisc", "add", "dev", "lo", "parent", "1:30", "pfifo", "limit", "100000"});
  tc({"filter", "add", "dev", "lo", "parent", "1:", "protocol", "ip", "prio", "1", "u32", "match",
      "ip", "sport", std::to_string(port), "0xffff", "flowid", "1:30"});
}

// Apps older than the link's protocol on one machine, saying HELLO at a steady rate and never
// reading.
class OldApps {
 public:
  OldApps(uint16_t desktop_port, int per_second, const char* address = kLoopbackAddress)
      : socket_(must(UdpSocket::bind({address, 0}))),
        thread_(must(Thread::start("old-apps", [this, desktop_port, per_second] {
          const Duration every = std::chrono::microseconds(1'000'000 / per_second);
          for (Instant next = steady_now(); this_thread::sleep_until(next); next += every) {
            if (socket_.send_to({kLoopbackAddress, desktop_port},
                                bytes_of(R"(HELLO - {"appVersion":"0.9","protocol":0})"),
                                WhenFull::give_up)) {
              ++sent_;
            }
          }
        }))) {}
  int sent() const { return sent_; }

 private:
  UdpSocket socket_;
  std::atomic<int> sent_ = 0;
  Thread thread_;
};

TEST(PhoneLinkPace, ThePairedPhoneIsToldItIsConnectedAtOnceWhateverOldAppsSayOnASlowNetwork) {
  if (under_wine()) {
    GTEST_SKIP() << "under Wine, sockets are made by the Wine server, outside the test's network";
  }
  const Installation installation;
  std::string secret;
  {
    HeadlessApp app(installation);
    if (app.ok("lan_network_candidates")["candidates"].size() == 0) {
      GTEST_SKIP() << "pairing needs a LAN interface, and this machine has only loopback";
    }
    const Json pairing = app.ok("cursor_link_start");
    secret = LanPhone(must(from_json<uint16_t>(pairing["port"])))
                 .hello(pairing["token"].text())["secret"]
                 .text();
  }
  for (const int per_second : {200, 2000}) {
    SCOPED_TRACE(per_second);
    Result<std::unique_ptr<PrivateNetwork>> network = PrivateNetwork::enter(65536);
    if (!network) {
      GTEST_SKIP() << network.error();
    }
    const size_t runs_before = count_of(installation.log_file_text(), kPhoneLinkListening);
    HeadlessApp app(installation);
    ASSERT_TRUE(eventually(
        [&] { return count_of(installation.log_file_text(), kPhoneLinkListening) > runs_before; }));
    const uint16_t port = phone_link_port(installation);
    shape_replies_from(port);
    const OldApps old_apps(port, per_second);
    // Long enough for their answers to fill the socket's buffer many times over.
    ASSERT_TRUE(eventually([&] { return old_apps.sent() > 2 * per_second; }));

    LanPhone phone(port, {.secret = secret});
    const Instant start = steady_now();
    EXPECT_EQ(phone.hello()["verdict"], "compatible");
    const Duration waited = steady_now() - start;
    fmt::print("{} old HELLOs a second: the phone was told it is connected after {:.2f} s\n",
               per_second, as_seconds(waited));
    EXPECT_LT(waited, 2s);
  }
}

// A stranger on another machine, which the loopback's other addresses stand for.
constexpr const char* kStrangersAddress = "127.0.0.2";

// The app looks for its desktop once a second, and says no more than it must: how many of
// `requests` are answered.
size_t discoveries_answered(LanPhone& phone, std::string_view desktop_id, int requests) {
  std::set<std::string> answered;
  const auto take_answers = [&] {
    for (const std::string& line : phone.take_lines()) {
      if (line.starts_with("MUHERE/1 ")) {
        answered.emplace(json(line.substr(9))["nonce"].text());
      }
    }
    return answered.size() == size_t(requests);
  };
  Instant next = steady_now();
  for (int request = 0; request < requests; ++request, next += 1s) {
    this_thread::sleep_until(next);
    phone.say("MUDISCOVER/1 " +
              Json::object({{"desktopId", desktop_id}, {"nonce", std::to_string(request)}}).dump());
    take_answers();
  }
  EXPECT_TRUE(eventually(take_answers));
  return answered.size();
}

TEST(PhoneLinkPace, PhonesAreAnsweredWhateverAStrangerSays) {
  constexpr int kDiscoveries = 10;
  const Installation installation;
  HeadlessApp app(installation);
  if (app.ok("lan_network_candidates")["candidates"].size() == 0) {
    GTEST_SKIP() << "pairing needs a LAN interface, and this machine has only loopback";
  }
  const Json pairing = app.ok("cursor_link_start");
  const uint16_t port = must(from_json<uint16_t>(pairing["port"]));
  const Json hi = LanPhone(port).hello(pairing["token"].text());
  for (const int per_second : {8, 2000}) {
    SCOPED_TRACE(per_second);
    const OldApps stranger(port, per_second, kStrangersAddress);
    ASSERT_TRUE(eventually([&] { return stranger.sent() > per_second; }));

    LanPhone paired(port, {.secret = std::string(hi["secret"].text())});
    const size_t answered = discoveries_answered(paired, hi["desktopId"].text(), kDiscoveries);
    fmt::print("{} old HELLOs a second: {} of {} discovery requests answered\n", per_second,
               answered, kDiscoveries);
    EXPECT_EQ(answered, kDiscoveries);

    LanPhone unpaired(port, {.secret = "from-another-desktop"});
    EXPECT_EQ(unpaired.hello()["verdict"], "revoked");
    // Each of an app's handshakes is answered, however close they come.
    for (const std::string_view hello :
         {"HELLO", "HELLO - not json", R"(HELLO - {"protocol":0})", R"(HELLO - {"protocol":2})",
          R"(HELLO - {"protocol":1,"secret":"guess"})"}) {
      unpaired.say(hello);
    }
    for (const std::string_view verdict :
         {"appOutdated", "appOutdated", "appOutdated", "desktopOutdated", "revoked"}) {
      EXPECT_EQ(json(unpaired.next_line("HI "))["verdict"], verdict);
    }
  }
}

}  // namespace
}  // namespace murel::test
