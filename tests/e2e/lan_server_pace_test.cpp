#include <gmock/gmock.h>

#include "base/numbers.h"
#include "base/text.h"
#include "tests/support/basics/linux/private_network.h"
#include "tests/support/basics/linux/slow_reader.h"
#include "tests/support/headless/headless_app.h"

namespace murel::test {
namespace {

constexpr size_t kPackageSize = size_t{16} * 1024 * 1024;
// How far the readers may fall behind: well beyond the longest pause of a reader at 5 KiB a second
// whose window opens a segment at a time, so that the test need not read for the whole minute.
constexpr int kAllowedSecondsBehind = 30;
// Longer than that, so that a reader whose progress the server did not see would be dropped.
constexpr Duration kReading = 45s;

struct PacedReader {
  SlowReader socket;
  size_t bytes_per_second = 0;
  size_t taken = 0;

  // What its pace has it take by now, at most.
  void keep_pace(Duration since_start) {
    const auto due =
        static_cast<size_t>(static_cast<double>(bytes_per_second) * as_seconds(since_start));
    while (taken < due) {
      const NetResult<std::string> piece = socket.read_some(due - taken, steady_now());
      if (!piece) {
        return;
      }
      taken += piece->size();
    }
  }
};

// The application, with a package to serve, that drops a reader once it falls `seconds_behind`
// behind the least pace.
struct ServingApp {
  explicit ServingApp(int seconds_behind) : prepared(prepare(installation, seconds_behind)) {}

  static bool prepare(Installation& installation, int seconds_behind) {
    installation.set_env("MUREL_LAN_SLOW_SECONDS", std::to_string(seconds_behind));
    installation.root().write("bin/resources/murel.apk",
                              "PK\x03\x04" + std::string(kPackageSize - 4, 'p'));
    return true;
  }

  // On loopback, as the log tells once it has started.
  Endpoint lan_server() const {
    constexpr std::string_view kListening = "lan-upload server listening on 0.0.0.0:";
    EXPECT_TRUE(eventually([&] { return contains(app.log(), "lan-upload server started"); }));
    const std::string log = app.log();
    const size_t port_at = log.find(kListening) + kListening.size();
    return {kLoopbackAddress,
            parse_integer<uint16_t>(
                log.substr(port_at, log.find_first_not_of("0123456789", port_at) - port_at))
                .value_or(0)};
  }

  Installation installation;
  const bool prepared;
  HeadlessApp app{installation};
};

// On a LAN's segments and on loopback's own, whose MTU is the parameter.
class LanServerPace : public testing::TestWithParam<int> {};

TEST_P(LanServerPace, ReadersAtFiveKibASecondOrMoreAreNeverDropped) {
  std::unique_ptr<PrivateNetwork> network;
  if (!under_wine()) {
    Result<std::unique_ptr<PrivateNetwork>> entered = PrivateNetwork::enter(GetParam());
    if (!entered) {
      GTEST_SKIP() << entered.error();
    }
    network = std::move(*entered);
  } else if (GetParam() != 65536) {
    // And the machine's loopback has loopback's own.
    GTEST_SKIP() << "under Wine, sockets are made by the Wine server, outside the test's network";
  }
  const ServingApp serving(kAllowedSecondsBehind);
  const Endpoint server = serving.lan_server();

  std::vector<PacedReader> readers;
  for (const size_t kib_a_second : {5, 8, 16, 32}) {
    readers.push_back({SlowReader::ask(server, "GET /app/murel.apk HTTP/1.1\r\n\r\n",
                                       SlowReader::Buffers::systems),
                       kib_a_second * 1024});
  }
  const Instant start = steady_now();
  while (steady_now() - start < kReading) {
    for (PacedReader& reader : readers) {
      reader.keep_pace(steady_now() - start);
    }
    this_thread::sleep_for(100ms);
  }
  for (const PacedReader& reader : readers) {
    fmt::print("MTU {}: a reader at {} KiB a second took {} bytes in {:.0f} s\n", GetParam(),
               reader.bytes_per_second / 1024, reader.taken, as_seconds(kReading));
  }
  EXPECT_EQ(count_of(serving.app.log(), "lan-upload dropped"), 0U);
}

INSTANTIATE_TEST_SUITE_P(Mtu, LanServerPace, testing::Values(1500, 65536));

// Whether a newcomer from the readers' address is answered, which it is not while they hold all of
// that address's places.
bool gets_in(const Endpoint& server) {
  NetResult<TcpStream> probe = TcpStream::connect(server, patience());
  if (!probe || !probe->write("GET /favicon.ico HTTP/1.1\r\n\r\n", patience())) {
    return false;
  }
  const NetResult<std::string> answer = probe->read_some(1024, patience());
  return answer && answer->starts_with("HTTP/1.1 204");
}

// Also where closing a socket leaves the send that waits on it pending.
TEST(LanServerGivingUp, ReadersThatFallBehindLoseTheirPlacesNearTheirAllowance) {
  constexpr int kImpatientSecondsBehind = 3;
  constexpr Duration kLongestHeld = 3 * std::chrono::seconds(kImpatientSecondsBehind);
  constexpr size_t kPlacesOfAnAddress = 16;
  const ServingApp serving(kImpatientSecondsBehind);
  const Endpoint server = serving.lan_server();

  // Readers that take nothing, and readers that take too little.
  for (const size_t bytes_per_second : {0, 1024}) {
    std::vector<PacedReader> readers;
    for (size_t i = 0; i < kPlacesOfAnAddress; ++i) {
      readers.push_back(
          {SlowReader::ask(server, "GET /app/murel.apk HTTP/1.1\r\n\r\n"), bytes_per_second});
    }
    // Each is being answered, so that none is idle and would give way to a newcomer.
    for (PacedReader& reader : readers) {
      const NetResult<std::string> head = reader.socket.read_some(1024, patience());
      ASSERT_TRUE(head && head->starts_with("HTTP/1.1 200"));
    }
    const Instant start = steady_now();
    const auto full = [&] {
      for (PacedReader& reader : readers) {
        reader.keep_pace(steady_now() - start);
      }
      return !gets_in(server);
    };
    while (full() && steady_now() - start < kPatience) {
      this_thread::sleep_for(100ms);
    }
    const Duration held = steady_now() - start;
    fmt::print("{} readers at {} bytes a second kept the address full for {:.1f} s\n",
               readers.size(), bytes_per_second, as_seconds(held));
    EXPECT_LT(held, kLongestHeld) << bytes_per_second;
  }
}

}  // namespace
}  // namespace murel::test
