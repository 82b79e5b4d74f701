#include <gmock/gmock.h>

#include <set>

#include "app/app_link/route_policy.h"
#include "app/serial/bridge_probe.h"
#include "app/serial/serial_report.h"
#include "tests/support/basics/manual_clock.h"
#include "tests/support/board/memory_line.h"

namespace murel::test {
namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAreArray;

// Stands where the phone link does, and notes what it is told.
class Listener final : public RouteListener {
 public:
  std::unique_ptr<RouteReceiver> on_route_opened(uint64_t generation,
                                                 std::shared_ptr<AppLinkSender> opened) override {
    sender = std::move(opened);
    notes.push(fmt::format("opened {}", generation));
    return std::make_unique<Receiver>(notes, generation);
  }
  void on_policy_changed(CursorRoute policy, uint64_t generation) override {
    notes.push(fmt::format("{} {}", name_of(policy), generation));
  }

  std::vector<std::string> next(size_t count) {
    std::vector<std::string> taken;
    std::generate_n(std::back_inserter(taken), count,
                    [&] { return notes.pop(patience()).value(); });
    return taken;
  }

  std::shared_ptr<AppLinkSender> sender;
  Queue<std::string> notes;

 private:
  class Receiver final : public RouteReceiver {
   public:
    Receiver(Queue<std::string>& notes, uint64_t generation)
        : notes_(notes), generation_(generation) {}
    void on_message(const AppLinkMessage& message) override {
      notes_.push(std::get<app_link::Text>(message).bytes);
    }
    void on_idle() override {}
    void on_lost() override { notes_.push(fmt::format("lost {}", generation_)); }

   private:
    Queue<std::string>& notes_;
    const uint64_t generation_;
  };
};

class Route : public testing::Test {
 protected:
  Route() {
    route.set_listener(listener);
    policy.set_listener(listener);
  }

  // As the watcher does on finding a bridge.
  void greet(const std::string& port = "COM3") {
    ASSERT_TRUE(serial_link_ping(*must(links.open(port)), kPatience));
  }
  void open() {
    greet();
    route.run("COM3");
    ASSERT_THAT(listener.next(1), ElementsAre("opened 1"));
  }
  size_t armings() const { return std::ranges::count(board.commands(), "ENABLE_APPLINK"); }

  MemoryLine line;
  SimulatedBoard& board = line.board();
  ManualClock clock;
  SerialDiagnostics diagnostics;
  SerialLinkState links{diagnostics, line.opener()};
  Listener listener;
  Esp32RouteState route{links, clock};
  DataRoutePolicyState policy{route};
};

TEST_F(Route, OpensArmedAndCarriesLongTextsFromSeveralThreadsWhole) {
  open();
  EXPECT_EQ(to_json(route.status()).dump(),
            R"({"open":true,"generation":1,"attempt":0,"port":"COM3","firmwareTooOld":false,)"
            R"("fwProto":4,"peerAbsent":false})");
  const std::string from_phone(1000, 'p');
  board.send_text(from_phone);
  EXPECT_THAT(listener.next(1), ElementsAre(from_phone));

  std::vector<std::string> texts;
  std::vector<Thread> threads;
  for (char letter = 'a'; letter < 'e'; ++letter) {
    const app_link::Text text{texts.emplace_back(4000, letter)};
    threads.push_back(Thread::start_essential(
        "sender", [this, text] { EXPECT_TRUE(listener.sender->send_message(text)); }));
  }
  std::ranges::for_each(threads, &Thread::join);
  EXPECT_THAT(board.texts(), UnorderedElementsAreArray(texts));
}

TEST_F(Route, ProbesASilentLineAndNoticesThatThePhoneIsAway) {
  open();
  clock.advance(6s);
  ASSERT_TRUE(eventually([&] { return board.frames().size() == 1; }));
  EXPECT_EQ(board.frames()[0].type, 0x7F);
  EXPECT_FALSE(route.status().peer_absent);
  clock.advance(2s);
  EXPECT_TRUE(eventually([&] { return route.status().peer_absent; }));
  EXPECT_EQ(board.frames().size(), 1U);

  board.send_text("back");
  listener.next(1);
  EXPECT_FALSE(route.status().peer_absent);
}

TEST_F(Route, BacksOffWhileArmingFails) {
  greet();
  // A stalled line fails the request at once, where a silent board would take its time-out.
  line.stall(true);
  const auto attempt_after = [&](Duration time) {
    clock.advance(time);
    route.run("COM3");
    return route.status().attempt;
  };
  EXPECT_THAT((std::vector{attempt_after(0s), attempt_after(0s), attempt_after(399ms),
                           attempt_after(201ms), attempt_after(0s)}),
              ElementsAre(1, 2, 2, 3, 3));
  EXPECT_EQ(route.status().error, "esp32_applink_arm_failed");

  line.stall(false);
  route.clear_backoff();
  EXPECT_EQ(attempt_after(0s), 3U);
  EXPECT_TRUE(route.status().open);
  route.reset_failures(2);
  EXPECT_EQ(route.status().attempt, 3U);
  route.reset_failures(1);
  EXPECT_EQ(route.status().attempt, 0U);
}

TEST_F(Route, StaysClosedForFirmwareThatIsUnknownSilentOrTooOld) {
  must(links.open("COM3"));
  route.run("COM3");
  EXPECT_EQ(route.status().port, std::nullopt);

  board.set_firmware({.answers = {{"ENABLE_APPLINK", ""}}});
  greet();
  route.run("COM3");
  EXPECT_EQ(route.status().error, "esp32_applink_arm_failed");

  board.set_firmware({.protocol = 2});
  greet();
  route.run("COM3");
  EXPECT_EQ(to_json(route.status()).dump(),
            R"({"open":false,"generation":0,"attempt":0,"port":"COM3","firmwareTooOld":true,)"
            R"("fwProto":2,"peerAbsent":false})");
}

TEST(RouteRetry, DelaysGrowAndSpreadByAFifthEitherWay) {
  const std::vector<Duration> bases{0s, 500ms, 1s, 2s, 5s, 10s, 30s, 30s};
  std::set<Duration> longest;
  for (int port = 0; port < 500; ++port) {
    for (uint32_t attempt = 1; attempt <= bases.size(); ++attempt) {
      const Duration delay = esp32_route_retry_delay(fmt::format("COM{}", port), attempt);
      ASSERT_LE(std::chrono::abs(delay - bases[attempt - 1]), bases[attempt - 1] / 5);
    }
    longest.insert(esp32_route_retry_delay(fmt::format("COM{}", port), UINT32_MAX));
  }
  EXPECT_EQ(longest.size(), 41U);
}

TEST_F(Route, OutlivesARestartOfTheBoardAndComesBackAfterAnUnplug) {
  open();
  route.run("COM3");
  board.restart();
  ASSERT_TRUE(eventually([&] { return !links.current()->status().app_link_armed(); }));
  route.run("COM3");
  EXPECT_EQ(armings(), 2U);
  EXPECT_EQ(route.status().generation, 1U);

  line.set_plugged(false);
  EXPECT_THAT(listener.next(1), ElementsAre("lost 1"));
  route.run("COM3");
  EXPECT_EQ(route.status().error, "esp32_reader_closed");

  line.set_plugged(true);
  greet();
  route.run("COM3");
  greet("COM4");
  route.run("COM4");
  EXPECT_THAT(listener.next(3), ElementsAre("opened 2", "lost 2", "opened 3"));
  EXPECT_EQ(route.status().attempt, 1U);
}

TEST_F(Route, AChangeToTheLanTellsThePhoneLinkFirstAndReturnsWithTheRouteClosed) {
  open();
  policy.set(CursorRoute::esp32_usb);
  policy.set(CursorRoute::esp32_usb);
  policy.set(CursorRoute::lan);
  ASSERT_EQ(listener.notes.size(), 3U);
  EXPECT_THAT(listener.next(3), ElementsAre("esp32Usb 1", "lan 2", "lost 1"));
  EXPECT_FALSE(route.status().open);
}

TEST_F(Route, EveryCursorPacketOnASlowLineIsAccountedFor) {
  open();
  const auto send = [&](int count, bool replaceable) {
    for (int i = 0; i < count; ++i) {
      diagnostics.count(Census::generated);
      must(listener.sender->send_cursor_packet({static_cast<uint8_t>(i)}, replaceable,
                                               micros_since_origin()));
    }
  };
  const auto settled = [&] {
    const CursorConservation checks = serial_link_status(links, 0).cursor_conservation;
    return checks.pending_at_end == 0 && checks.writer.balanced == true;
  };

  line.stall(true);
  send(1, true);
  ASSERT_TRUE(eventually(settled));
  line.stall(false);
  line.hold_writes(true);
  const size_t writes = line.writes();
  send(1, true);
  ASSERT_TRUE(eventually([&] { return line.writes() > writes; }));
  send(100, true);
  send(10, false);
  EXPECT_EQ(serial_link_status(links, 0).cursor_conservation.pending_at_end, 8U);
  line.hold_writes(false);
  ASSERT_TRUE(eventually(settled));

  const Json status = to_json(serial_link_status(links, 0));
  EXPECT_EQ(status["cursorConservation"]["generation"].dump(),
            R"({"lhs":112,"rhs":112,"delta":0,"balanced":true})");
  const Json& census = status["cursorCensus"];
  EXPECT_THAT((std::vector{census["failed"], census["foldedWriter"], census["overflowWriter"],
                           census["completedOk"]}),
              ElementsAre(1, 99, 3, 9));
  EXPECT_EQ(board.frames().at(1).payload[0], 99);
  EXPECT_TRUE(diagnostics.send_snapshot().send_latency);
}

}  // namespace
}  // namespace murel::test
