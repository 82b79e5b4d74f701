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
  Installation installation;
  installation.set_env("MUREL_LAN_SLOW_SECONDS", std::to_string(kAllowedSecondsBehind));
  installation.root().write("bin/resources/murel.apk",
                            "PK\x03\x04" + std::string(kPackageSize - 4, 'p'));
  HeadlessApp app(installation);
  constexpr std::string_view kListening = "lan-upload server listening on 0.0.0.0:";
  ASSERT_TRUE(eventually([&] { return contains(app.log(), "lan-upload server started"); }));
  const std::string log = app.log();
  const size_t port_at = log.find(kListening) + kListening.size();
  const Endpoint server{
      kLoopbackAddress,
      parse_integer<uint16_t>(
          log.substr(port_at, log.find_first_not_of("0123456789", port_at) - port_at))
          .value()};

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
  EXPECT_EQ(count_of(app.log(), "lan-upload dropped"), 0U);
}

INSTANTIATE_TEST_SUITE_P(Mtu, LanServerPace, testing::Values(1500, 65536));

}  // namespace
}  // namespace murel::test
