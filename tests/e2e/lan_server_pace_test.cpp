#include <gmock/gmock.h>

#include "base/text.h"
#include "tests/support/basics/linux/private_network.h"
#include "tests/support/basics/linux/slow_reader.h"
#include "tests/support/headless/headless_app.h"

namespace murel::test {
namespace {

constexpr size_t kPackageSize = size_t{16} * 1024 * 1024;
// Longer than the half minute in which a reader that the server saw take nothing was dropped.
constexpr Duration kReading = 40s;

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
  const Result<std::unique_ptr<PrivateNetwork>> network = PrivateNetwork::enter(GetParam());
  if (!network) {
    GTEST_SKIP() << network.error();
  }
  Installation installation;
  // Alone in its network, it has its own port.
  installation.set_env("MUREL_LAN_PORT", "8421");
  installation.root().write("bin/resources/murel.apk",
                            "PK\x03\x04" + std::string(kPackageSize - 4, 'p'));
  HeadlessApp app(installation);
  const Endpoint server{kLoopbackAddress, 8421};
  ASSERT_TRUE(eventually([&] { return contains(app.log(), "lan-upload server listening"); }));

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
