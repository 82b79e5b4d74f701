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

constexpr std::string_view kOldHello = R"(HELLO - {"appVersion":"0.9","protocol":0})";

// Apps older than the link's protocol, each on an address of its own, saying HELLO at a steady
// rate and never reading; each says `hellos` in turn. The loopback's addresses other than the
// phone's stand for other machines.
class OldApps {
 public:
  OldApps(uint16_t desktop_port, int per_second, std::vector<std::string> addresses,
          std::vector<std::string> hellos = {std::string(kOldHello)})
      : sockets_(bound_to(addresses)),
        thread_(must(Thread::start("old-apps", [this, desktop_port, per_second, hellos] {
          const Duration every =
              std::chrono::microseconds(1'000'000) / per_second / sockets_.size();
          size_t sent = 0;
          for (Instant next = steady_now(); this_thread::sleep_until(next); next += every) {
            if (sockets_[sent % sockets_.size()].send_to(
                    {kLoopbackAddress, desktop_port},
                    bytes_of(hellos[sent / sockets_.size() % hellos.size()]), WhenFull::give_up)) {
              ++sent_;
            }
            ++sent;
          }
        }))) {}
  OldApps(uint16_t desktop_port, int per_second, const char* address = kLoopbackAddress)
      : OldApps(desktop_port, per_second, std::vector<std::string>{address}) {}
  int sent() const { return sent_; }

 private:
  static std::vector<UdpSocket> bound_to(const std::vector<std::string>& addresses) {
    std::vector<UdpSocket> sockets;
    for (const std::string& address : addresses) {
      sockets.push_back(must(UdpSocket::bind({address, 0})));
    }
    return sockets;
  }

  std::vector<UdpSocket> sockets_;
  std::atomic<int> sent_ = 0;
  Thread thread_;
};

// So many addresses of the loopback, none of them the phone's.
std::vector<std::string> strangers_addresses(int count) {
  std::vector<std::string> addresses;
  for (int stranger = 0; stranger < count; ++stranger) {
    addresses.push_back(fmt::format("127.0.{}.{}", stranger / 250, 2 + stranger % 250));
  }
  return addresses;
}

// A paired phone and its desktop id, once the phone is no longer connected.
struct PairedPhone {
  explicit PairedPhone(HeadlessApp& app) {
    const Json pairing = app.ok("cursor_link_start");
    port = must(from_json<uint16_t>(pairing["port"]));
    const Json hi = LanPhone(port).hello(pairing["token"].text());
    secret = hi["secret"].text();
    desktop_id = hi["desktopId"].text();
  }

  uint16_t port = 0;
  std::string secret;
  std::string desktop_id;
};

TEST(PhoneLinkPace, ThePairedPhoneFindsItsDesktopAndIsToldItIsConnectedAtOnceOnASlowNetwork) {
  if (under_wine()) {
    GTEST_SKIP() << "under Wine, sockets are made by the Wine server, outside the test's network";
  }
  const Installation installation;
  std::optional<PairedPhone> paired;
  {
    HeadlessApp app(installation);
    if (app.ok("lan_network_candidates")["candidates"].size() == 0) {
      GTEST_SKIP() << "pairing needs a LAN interface, and this machine has only loopback";
    }
    paired.emplace(app);
  }
  // From the phone's own address, and from so many that every stranger's allowance is spent.
  for (const auto& [addresses, per_second] : {std::pair{1, 200}, {1, 2000}, {100, 20}}) {
    SCOPED_TRACE(fmt::format("{} addresses, {} a second each", addresses, per_second));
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
    const OldApps old_apps(port, per_second,
                           addresses == 1 ? std::vector<std::string>{kLoopbackAddress}
                                          : strangers_addresses(addresses));
    // Long enough for their answers to fill the socket's buffer many times over.
    ASSERT_TRUE(eventually([&] { return old_apps.sent() > 2 * addresses * per_second; }));

    LanPhone phone(port, {.secret = paired->secret});
    Instant start = steady_now();
    EXPECT_EQ(phone.discover(paired->desktop_id)["cursorPort"], port);
    const Duration found = steady_now() - start;
    start = steady_now();
    EXPECT_EQ(phone.hello()["verdict"], "compatible");
    const Duration waited = steady_now() - start;
    fmt::print(
        "{} old HELLOs a second from each of {} addresses: the phone found its desktop "
        "after {:.2f} s, and was told it is connected after {:.2f} s\n",
        per_second, addresses, as_seconds(found), as_seconds(waited));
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
  // How many must be answered is the caller's to say.
  static_cast<void>(eventually(take_answers));
  return answered.size();
}

TEST(PhoneLinkPace, PhonesAreAnsweredWhateverAStrangerSays) {
  constexpr int kDiscoveries = 10;
  const Installation installation;
  HeadlessApp app(installation);
  if (app.ok("lan_network_candidates")["candidates"].size() == 0) {
    GTEST_SKIP() << "pairing needs a LAN interface, and this machine has only loopback";
  }
  const PairedPhone paired(app);
  const uint16_t port = paired.port;
  for (const int per_second : {8, 2000}) {
    SCOPED_TRACE(per_second);
    const OldApps stranger(port, per_second, kStrangersAddress);
    ASSERT_TRUE(eventually([&] { return stranger.sent() > per_second; }));

    LanPhone phone(port, {.secret = paired.secret});
    const size_t answered = discoveries_answered(phone, paired.desktop_id, kDiscoveries);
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

// Whatever strangers say, from however many addresses and from the phone's own, none of it spends
// what the phone's discovery draws on.
TEST(PhoneLinkPace, ThePairedPhonesDiscoveryIsAnsweredBesideStrangersOnAnyAddresses) {
  constexpr int kDiscoveries = 10;
  const Installation installation;
  HeadlessApp app(installation);
  if (app.ok("lan_network_candidates")["candidates"].size() == 0) {
    GTEST_SKIP() << "pairing needs a LAN interface, and this machine has only loopback";
  }
  const PairedPhone paired(app);
  struct Strangers {
    int addresses = 0;
    int per_second = 0;
    bool on_the_phones_address = false;
  };
  // Under Wine, and in a sanitized build, the program reads fewer than 20,000 datagrams a second,
  // and the phone's are lost among those that its socket drops: there the many addresses send as
  // much as the one.
  const int many_addresses_rate = under_wine() || kSanitized ? 2 : 20;
  for (const Strangers strangers :
       {Strangers{1, 2000}, Strangers{8, 2}, Strangers{300, 2}, Strangers{1000, 1},
        Strangers{1000, many_addresses_rate}, Strangers{1, 3, true}, Strangers{1, 2000, true}}) {
    const std::string said = fmt::format(
        "{} old HELLOs a second from each of {} {}", strangers.per_second, strangers.addresses,
        strangers.on_the_phones_address ? "on the phone's address" : "addresses");
    SCOPED_TRACE(said);
    const OldApps old_apps(paired.port, strangers.per_second,
                           strangers.on_the_phones_address
                               ? std::vector<std::string>{kLoopbackAddress}
                               : strangers_addresses(strangers.addresses));
    ASSERT_TRUE(
        eventually([&] { return old_apps.sent() > strangers.per_second * strangers.addresses; }));

    LanPhone phone(paired.port, {.secret = paired.secret});
    const size_t answered = discoveries_answered(phone, paired.desktop_id, kDiscoveries);
    fmt::print("{}: {} of {} discovery requests answered\n", said, answered, kDiscoveries);
    EXPECT_GE(answered, kDiscoveries - 1);
  }
}

// An app that says two versions in turn makes each of its HELLOs a change of status.
TEST(PhoneLinkPace, AStrangersFlipsOfStatusReachThePageAtMostOnceASecondAndTheLatestLast) {
  const Installation installation;
  HeadlessApp app(installation);
  ASSERT_TRUE(
      eventually([&] { return count_of(installation.log_file_text(), kPhoneLinkListening) > 0; }));
  const Instant start = steady_now();
  {
    const OldApps flipper(phone_link_port(installation), 2000, strangers_addresses(1),
                          {R"(HELLO - {"appVersion":"0.9","protocol":0})",
                           R"(HELLO - {"appVersion":"0.8","protocol":0})"});
    ASSERT_TRUE(eventually([&] { return flipper.sent() > 3 * 2000; }));
  }
  const double flooded = as_seconds(steady_now() - start);
  const auto told = [&] { return app.events().payloads("murel://cursor-link"); };
  ASSERT_TRUE(
      eventually([&] { return !told().empty() && told().back() == app.ok("cursor_link_status"); }));
  fmt::print("{} status events in {:.2f} s of 2000 HELLOs a second\n", told().size(), flooded);
  EXPECT_LE(double(told().size()), flooded + 2);
}

}  // namespace
}  // namespace murel::test
