// How late the cursor's tick comes at 125 Hz, beside a bare timed wait that runs at the same time:
// once in quiet, and once while a stranger floods the link's socket.
#include "app/cursor_link/cursor_link_state.h"
#include "base/crypto.h"
#include "bench/support/report.h"
#include "tests/support/basics/recorded_events.h"
#include "tests/support/phone/lan_phone.h"

namespace murel::test {
namespace {

constexpr Duration kPeriod = 8ms;
constexpr int kTicks = 1250;
constexpr int kGarbagePerMillisecond = 10;

class NoHidSession final : public TouchOutput {
 public:
  bool is_running() const override { return false; }
  bool owner_is(std::string_view /*owner*/) const override { return false; }
  Result<> send_touch(ByteView /*report*/) override { return fail("session_not_running"); }
  void shutdown() override {}
};

Thread every_millisecond(std::function<void(int step)> work) {
  return Thread::start_essential("bench-load", [work = std::move(work)] {
    const Instant start = steady_now();
    for (int step = 0; this_thread::sleep_until(start + step * 1ms); ++step) {
      work(step);
    }
  });
}

Thread flood(uint16_t port) {
  const auto socket = std::make_shared<UdpSocket>(must(UdpSocket::bind({kLoopbackAddress, 0})));
  const std::vector<std::string> garbage{std::string(text_of(random_bytes(300))), "PING guess",
                                         "MUDISCOVER/1 {", R"(DSTATE - 1 {"topologyEpoch":1})",
                                         std::string(9000, 'x')};
  return every_millisecond([=](int /*step*/) {
    for (size_t sent = 0; sent < kGarbagePerMillisecond; ++sent) {
      ignore_error(
          socket->send_to({kLoopbackAddress, port}, bytes_of(garbage[sent % garbage.size()]),
                          WhenFull::wait_a_moment),
          "garbage that is not sent is only less load");
    }
  });
}

double bare_wait_lateness_p99() {
  bench::Samples lateness;
  // Between the stream's ticks, so that the two do not wake each other's processor.
  Instant deadline = steady_now() + kPeriod / 2;
  for (int tick = 0; tick < kTicks; ++tick, deadline += kPeriod) {
    std::this_thread::sleep_until(deadline);
    lateness.add(steady_now() - deadline);
  }
  return lateness.percentile(0.99);
}

void measure(std::string_view figure, CursorLinkState& state, SerialDiagnostics& diagnostics) {
  diagnostics.reset();
  state.stream.start(125, 60);
  const double floor = bare_wait_lateness_p99();
  state.stream.stop_and_hide();
  if (diagnostics.census()[Census::skipped_no_route] != 0) {
    fatal("the phone was disconnected during the measurement");
  }
  bench::report(figure, diagnostics.tick_snapshot().value().p99 * 1000, floor, "µs",
                "a bare timed wait's p99");
}

void run() {
  const TempFolder folder;
  const Folders folders = folder.folders();
  RecordedEvents events;
  SerialDiagnostics diagnostics;
  NoHidSession hid;
  CursorLinkState state(events, real_clock(), folders, diagnostics, hid, [](std::string_view) {});
  state.hooks.lan_address = [] { return kLoopbackAddress; };
  const uint16_t port = must(state.socket_start({kLoopbackAddress, 0}));
  LanPhone phone(port);
  phone.hello(must(state.start_pairing()).token);
  events.next("murel://cursor-link");
  const Thread mouse =
      every_millisecond([&](int step) { state.stream.push_position(step % 100, step % 97); });

  measure("cursor tick lateness at 125 Hz, p99", state, diagnostics);
  const Thread stranger = flood(port);
  measure("the same under 10,000 garbage datagrams a second", state, diagnostics);
}

}  // namespace
}  // namespace murel::test

int main() { murel::test::run(); }
