#include "app/hid/hid_worker.h"

#include <gmock/gmock.h>

#include "base/thread.h"
#include "tests/support/basics/manual_clock.h"
#include "tests/support/board/simulated_board.h"

namespace murel::test {
namespace {

using testing::ElementsAre;

HidReport touch(const BoardTouch& touch) {
  return HidReport::from(HidReportKind::touch, touch.report()).value();
}

HidReport mouse(uint8_t buttons, int x, int wheel = 0) {
  const Bytes bytes{buttons, static_cast<uint8_t>(x), 0, static_cast<uint8_t>(wheel), 0};
  return HidReport::from(HidReportKind::mouse, bytes).value();
}

// Each letter of the script is the outcome of one send: r(etryable), s(low and retryable), l(ost),
// f(ailed), or a dot for success, as is all after its end.
class ScriptedTransport final : public HidTransport {
 public:
  HidSendOutcome send_report(const HidReport& report) override {
    calls += 'S';
    const char outcome = script.empty() ? '.' : script[0];
    script.erase(0, 1);
    if (outcome == '.') {
      sent.push(report);
      return {};
    }
    clock.advance(outcome == 's' ? 1500ms : 0ms);
    using enum HidSendFailure::Kind;
    return fail(HidSendFailure{outcome == 'l' ? lost : outcome == 'f' ? failed : retryable, calls});
  }
  Result<> recover() override {
    calls += 'R';
    return recovers ? Result<>() : fail("no");
  }
  Duration min_interval() const override { return interval; }
  void close() override {}

  ManualClock clock;
  std::string script;
  std::string calls;
  bool recovers = true;
  Duration interval = 0s;
  Queue<HidReport> sent;
};

class Worker : public testing::Test {
 protected:
  void offer(std::initializer_list<HidReport> reports) {
    for (const HidReport& report : reports) {
      queue.offer(report, contacts.classify(report));
    }
  }

  std::vector<HidReport> drain(TopicLog* perf_log = nullptr) {
    queue.close();
    must(HidWorker(queue, transport, diagnostics, perf_log).run());
    std::vector<HidReport> sent;
    while (const std::optional<HidReport> report = transport.sent.try_pop()) {
      sent.push_back(*report);
    }
    return sent;
  }

  ReportQueue queue;
  ContactMask contacts;
  ScriptedTransport transport;
  SerialDiagnostics diagnostics;
};

TEST_F(Worker, MergesOnlyNeighbouringMovesOfOneContactAndCount) {
  const HidReport down = touch({true, 0, 1, 1, 1});
  const HidReport other = touch({true, 1, 5, 5, 2});
  const HidReport up = touch({false, 0, 6, 6, 1});
  const HidReport unreal = touch({true, 10, 0, 0, 1});
  offer({down, touch({true, 0, 2, 2, 1}), touch({true, 0, 3, 3, 1}), touch({true, 0, 4, 4, 2}),
         other, other, touch({true, 0, 6, 6, 2}), up, unreal, unreal, unreal});

  // Merged by the counts of their sender, they leave with the phone's: a contact is down.
  const HidReport other_sent = touch({true, 1, 5, 5, 1});
  EXPECT_THAT(drain(),
              ElementsAre(down, touch({true, 0, 3, 3, 1}), touch({true, 0, 4, 4, 1}), other_sent,
                          other_sent, touch({true, 0, 6, 6, 1}), up, unreal, unreal, unreal));
  EXPECT_EQ(diagnostics.counters().total(Egress::touch_move), 4U);
}

TEST_F(Worker, SumsMouseMotionAndSendsItInStepsBeforeAChangeOfButtons) {
  offer({mouse(0, -128, 100), mouse(0, -128, 100), mouse(0, -44), mouse(1, 5), mouse(0, 0)});
  EXPECT_THAT(drain(), ElementsAre(mouse(0, -127, 127), mouse(0, -127, 73), mouse(0, -46),
                                   mouse(1, 5), mouse(0, 0)));
}

TEST_F(Worker, ShedsMovesButNoEdgeFromADepthOfSixteenAndLogsThat) {
  for (uint32_t x = 0; x < 20; ++x) {
    offer({touch({true, 0, x, 0, 1})});
  }
  offer({touch({false, 0, 19, 0, 0})});
  const TempFolder folder;
  RuntimePerfLog log(folder.path());
  EXPECT_THAT(drain(&log), ElementsAre(touch({true, 0, 0, 0, 1}), touch({true, 0, 15, 0, 1}),
                                       touch({false, 0, 19, 0, 0})));

  // The header, a line at the first report, and at least the one at the end.
  const std::vector<Json> lines = read_json_lines(log.open_path().value());
  const Json& metrics = lines.at(1)["metrics"];
  EXPECT_EQ(metrics.size(), 34U);
  EXPECT_EQ(metrics["hid.stream.drop.touchMove.queueDepth"].dump(),
            R"({"avg":16.0,"count":4,"max":16.0,"total":64.0})");
  EXPECT_EQ(metrics["hid.worker.queue.peak"]["max"], 17.0);
  EXPECT_EQ(metrics["hid.worker.report.touch.down"].dump(),
            R"({"avg":0,"count":1,"max":0,"total":0})");
  EXPECT_EQ(metrics["hid.worker.send.mouse.ms"].dump(),
            R"({"avg":0.0,"count":0,"max":0.0,"total":0.0})");
  EXPECT_EQ(lines.back()["metrics"]["hid.worker.queue.wait.touch.up.ms"]["count"], 1);
}

TEST_F(Worker, HoldsALoneMoveForTheNewestUntilAnythingElseComes) {
  transport.interval = 1h;
  Thread thread = Thread::start_essential(
      "worker", [&] { must(HidWorker(queue, transport, diagnostics, nullptr).run()); });
  const auto taken_singly = [&](const HidReport& report) {
    offer({report});
    EXPECT_TRUE(eventually([&] { return queue.depth() == 0; }));
  };
  const auto at = [](uint32_t x) { return touch({true, 0, x, 0, 1}); };
  for (const uint32_t x : {0, 1}) {
    offer({at(x)});
    EXPECT_EQ(transport.sent.pop(patience()), at(x));
  }

  taken_singly(at(2));
  taken_singly(at(3));
  offer({mouse(1, 0)});
  EXPECT_EQ(transport.sent.pop(patience()), at(3));
  EXPECT_EQ(transport.sent.pop(patience()), mouse(1, 0));
  taken_singly(at(4));
  queue.close();
  EXPECT_EQ(transport.sent.pop(patience()), at(4));
}

// Each wait on it ends unready, and as it ends the session offers its last report and closes.
class ClockOfALastReportAsAWaitEnds final : public Clock {
 public:
  explicit ClockOfALastReportAsAWaitEnds(ReportQueue*& queue) : queue_(queue) {}

  Instant now() const override { return steady_now(); }
  bool sleep_until(Instant /*deadline*/) override { return true; }
  bool wait_until(std::condition_variable_any& /*signal*/, std::unique_lock<std::mutex>& lock,
                  Instant /*deadline*/, const std::function<bool()>& ready) override {
    if (ready()) {
      return true;
    }
    lock.unlock();
    queue_->offer(mouse(1, 0), TouchClass::other);
    queue_->close();
    lock.lock();
    return false;
  }

 private:
  ReportQueue*& queue_;
};

TEST_F(Worker, SendsAReportOfferedAsItsWaitEndsBeforeTheQueueCloses) {
  ReportQueue* late = nullptr;
  ClockOfALastReportAsAWaitEnds clock(late);
  ReportQueue queue_on_it(clock);
  late = &queue_on_it;
  must(HidWorker(queue_on_it, transport, diagnostics, nullptr).run());
  EXPECT_EQ(transport.sent.try_pop(), mouse(1, 0));
}

// A loop macro that makes taps faster than the phone takes them.
TEST_F(Worker, DropsWholeTapsThatWaitedTooLongAndNoLoneDownOrUp) {
  ManualClock clock;
  ReportQueue late(clock);
  const auto offer_late = [&](std::initializer_list<HidReport> reports) {
    for (const HidReport& report : reports) {
      late.offer(report, contacts.classify(report));
    }
  };
  const HidReport held = touch({true, 0, 1, 1, 1});
  const HidReport tap = touch({true, 1, 5, 5, 2});
  const HidReport tap_up = touch({false, 1, 5, 5, 1});
  const HidReport last_move = touch({true, 0, 3, 3, 1});
  offer_late({held, touch({true, 0, 2, 2, 1}), tap, tap_up, last_move, tap, tap_up,
              touch({true, 2, 7, 7, 2}), mouse(1, 0)});
  clock.advance(51ms);
  const HidReport release = touch({false, 0, 3, 3, 0});
  offer_late({touch({false, 2, 7, 7, 1}), tap, tap_up, release});
  late.close();

  const TempFolder folder;
  RuntimePerfLog log(folder.path());
  must(HidWorker(late, transport, diagnostics, &log).run());
  std::vector<HidReport> sent;
  while (const std::optional<HidReport> report = transport.sent.try_pop()) {
    sent.push_back(*report);
  }
  // As they leave, a touch report's count says whether any contact is down.
  EXPECT_THAT(sent, ElementsAre(held, last_move, mouse(1, 0), touch({true, 1, 5, 5, 1}),
                                touch({false, 1, 5, 5, 1}), release));
  const Json metrics = read_json_lines(log.open_path().value()).at(1)["metrics"];
  EXPECT_EQ(metrics["hid.worker.drop.touchTap"]["count"], 3);
}

TEST(RetryingSender, RetriesTwiceThenRebuildsTwiceWhileThereIsTime) {
  const std::vector<std::tuple<std::string, bool, std::string, bool>> cases{
      {"l", true, "S", false},         {"f", true, "S", false},
      {"s", true, "S", false},         {"r.", true, "SS", true},
      {"rrl", true, "SSS", false},     {"rrs", true, "SSS", false},
      {"rrr.", true, "SSSRS", true},   {"rrrrr", true, "SSSRSRS", false},
      {"rrr.", false, "SSSRR", false},
  };
  for (const auto& [script, recovers, calls, sent] : cases) {
    ScriptedTransport transport;
    transport.script = script;
    transport.recovers = recovers;
    const HidSendOutcome outcome = RetryingSender(transport, transport.clock).send(mouse(0, 0));
    EXPECT_EQ(std::pair(transport.calls, outcome.has_value()), std::pair(calls, sent)) << script;
    if (!outcome) {
      EXPECT_EQ(outcome.error().message, calls.substr(0, calls.rfind('S') + 1));
    }
  }
}

TEST(RetryingSender, RebuildsAtMostFiveTimesInTenSeconds) {
  for (const auto& [pause, sixth_allowed] : {std::pair(1900ms, false), std::pair(2000ms, true)}) {
    ScriptedTransport transport;
    RetryingSender sender(transport, transport.clock);
    for (int i = 1; i <= 6; ++i) {
      transport.script = "rrr.";
      EXPECT_EQ(sender.send(mouse(0, 0)).has_value(), i < 6 || sixth_allowed);
      transport.clock.advance(pause);
    }
  }
}

}  // namespace
}  // namespace murel::test
