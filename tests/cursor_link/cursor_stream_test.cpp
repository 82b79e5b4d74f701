#include <cmath>

#include "tests/cursor_link/link_fixture.h"

namespace murel::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pair;

class Stream : public LinkFixture {
 protected:
  uint64_t count(Census counter) const { return diagnostics.census()[counter]; }
  // Once every packet that the stream sent has crossed the socket.
  std::vector<SeenCursor> cursors_sent(const CompanionApp& phone) const {
    EXPECT_TRUE(eventually([&] {
      return phone.cursors().size() == count(Census::generated) - count(Census::skipped_no_route);
    }));
    return phone.cursors();
  }

  CursorStream& stream = state.stream;
};

TEST(CursorPosition, KeepsEveryPercentageOnTheScreen) {
  EXPECT_EQ(CursorPosition::from_percent(50, 100), (CursorPosition{16384, 32767}));
  EXPECT_EQ(CursorPosition::from_percent(150, -5), (CursorPosition{32767, 0}));
  EXPECT_EQ(CursorPosition::from_percent(NAN, INFINITY), (CursorPosition{0, 32767}));
}

TEST_F(Stream, SendsOnlyChangesAndHidesAtTheLastPositionSent) {
  const CompanionApp& phone = paired_phone();
  link.record()->cursor_seq = 65533;
  stream.tap_flash();
  stream.start(125, 60);
  stream.push_position(100, 0);
  ASSERT_TRUE(eventually([&] { return phone.cursors().size() == 2; }));
  const uint64_t skipped = count(Census::skipped_unchanged);
  ASSERT_TRUE(eventually([&] { return count(Census::skipped_unchanged) > skipped + 1; }));
  stream.tap_flash();
  stream.send_single({40000, 7}, CursorLook::visible);
  stream.stop_and_hide();

  EXPECT_THAT(cursors_sent(phone),
              ElementsAre(SeenCursor{1, 65533, 16384, 16384}, SeenCursor{1, 65534, 32767, 0},
                          SeenCursor{3, 65535, 32767, 0}, SeenCursor{1, 0, 40000, 7},
                          SeenCursor{0, 1, 40000, 7}, SeenCursor{0, 2, 40000, 7},
                          SeenCursor{0, 3, 40000, 7}));
  EXPECT_EQ(count(Census::generated), 7U);
  EXPECT_EQ(count(Census::ticks), 1 + count(Census::skipped_unchanged));
  EXPECT_EQ(diagnostics.send_snapshot().send_latency.value().count, 7U);
}

TEST_F(Stream, NoTickFollowsTheHidePackets) {
  const CompanionApp& phone = paired_phone();
  const Thread mouse = must(Thread::start("mouse", [&] {
    for (int step = 0; this_thread::sleep_for(200us); ++step) {
      stream.push_position(step % 100, step % 97);
    }
  }));
  for (int round = 0; round < 20; ++round) {
    stream.start(125, 60);
    // Stops while a tick is between deciding to send and sending, the moment that a hide must not
    // overtake. The mouse moves all the time, so every tick sends.
    const uint64_t ticks = count(Census::generated_by_tick);
    const Instant give_up = patience();
    while (count(Census::generated_by_tick) == ticks && steady_now() < give_up) {
    }
    stream.stop_and_hide();
    const std::vector<SeenCursor> sent = cursors_sent(phone);
    ASSERT_GE(sent.size(), 3);
    ASSERT_THAT(std::vector(sent.end() - 3, sent.end()),
                testing::Each(testing::Field(&SeenCursor::flags, 0)));
  }
}

TEST_F(Stream, APositionThatFoundNoPhoneIsSentOnceOneConnects) {
  stream.start(125, 60);
  stream.push_position(0, 100);
  ASSERT_TRUE(eventually([&] { return count(Census::skipped_no_route) > 2; }));
  const CompanionApp& phone = paired_phone();
  ASSERT_TRUE(eventually([&] { return !phone.cursors().empty(); }));
  EXPECT_EQ(phone.cursors().front().y, 32767);
}

TEST_F(Stream, AChangeOfTheEffectiveRateRestartsThePhonesMeasurement) {
  CompanionApp& phone = paired_phone();
  stream.configure(100, 30);
  stream.configure(125, 90);
  stream.configure(60, 90);
  EXPECT_THAT(gear_changes, ElementsAre(Pair(std::nullopt, 125), Pair(125, 60)));
  must(stream.request_diagnostics("report", std::nullopt));
  EXPECT_THAT(phone.take_lines(),
              ElementsAre("CDIAGREQ reset run-7 hz=125", "CDIAGREQ reset run-7 hz=60",
                          "CDIAGREQ report hz=60"));

  phone.say(R"(CDIAG - {"packets":12})");
  phone.say(R"(CDIAG - {"packets":-1})");
  EXPECT_EQ(diagnostics.take_arrival().value().packets, 12U);
  EXPECT_THAT(log(), HasSubstr("rx CDIAG malformed from lan("));

  CompanionApp& wired = bridge_phone();
  EXPECT_EQ(stream.effective_hz(), 60U);
  EXPECT_EQ(error_of(stream.request_diagnostics("report", "run-7")), "no_peer");
  wired.hello();
  EXPECT_EQ(stream.effective_hz(), 90U);
}

TEST_F(Stream, AChangeOfRouteHidesTheCursorOnTheRouteThatIsLeft) {
  CompanionApp& wireless = paired_phone();
  stream.send_single({5, 6}, CursorLook::visible);
  stream.on_route_change(CursorRoute::lan, 0);
  EXPECT_EQ(status()["phase"], "connected");

  CompanionApp& wired = bridge_phone();
  EXPECT_THAT(cursors_sent(wireless), ElementsAre(SeenCursor{1, 0, 5, 6}, SeenCursor{0, 1, 5, 6},
                                                  SeenCursor{0, 2, 5, 6}, SeenCursor{0, 3, 5, 6}));
  EXPECT_EQ(events.payloads(kStatusEvent).back().dump(),
            R"({"phase":"offline","switchReason":"none"})");
  wireless.say_hello();
  EXPECT_THAT(wireless.take_lines(), testing::IsEmpty());

  wired.hello();
  stream.on_route_change(CursorRoute::lan, 2);
  ASSERT_TRUE(eventually([&] { return !wired.cursors().empty(); }));
  EXPECT_THAT(wired.cursors(), ElementsAre(SeenCursor{0, 4, 5, 6}));
  EXPECT_EQ(to_json(link.record()->data_link_status()).dump(),
            R"({"policy":"lan","state":"connecting","generation":2,"attempt":0})");
}

}  // namespace
}  // namespace murel::test
