#include <gmock/gmock.h>

#include "app/serial/ch340.h"
#include "app/serial/serial_report.h"
#include "tests/support/basics/basics.h"
#include "tests/support/basics/manual_clock.h"
#include "tests/support/usb_phone/fake_usb_bus.h"

namespace murel::test {
namespace {

LatencyMs summary_of(std::initializer_list<uint64_t> values) {
  LatencyHistogram histogram;
  for (const uint64_t value : values) {
    histogram.record_value(value);
  }
  return histogram.summary();
}

TEST(LatencyHistogram, APercentileIsItsBucketsTopCappedByTheMaximum) {
  const std::vector<std::pair<uint64_t, double>> tops{
      {127, 0.127},    {128, 0.143},    {144, 0.159},      {2047, 2.047},   {2048, 2.303},
      {32767, 32.767}, {32768, 36.863}, {524287, 524.287}, {524288, 2000.0}};
  for (const auto& [value, top] : tops) {
    EXPECT_EQ(summary_of({value, 2'000'000}).p50, top);
  }
  EXPECT_EQ(to_json(summary_of({1, 2, 3, 1000})).dump(),
            R"({"count":4,"avg":0.251,"p50":0.002,"p95":1.0,"p99":1.0,"p999":1.0,"max":1.0})");
}

TEST(WriterStats, TheWindowRollsEachSecondWhileTheRunGoesOn) {
  WriterWindowStats stats;
  const auto write_at = [&](Duration time, size_t frames) {
    stats.record_queue_wait(WriterClass::cursor, 1ms);
    stats.record_batch({.frames = frames, .gap = write_gap_after(time)}, Instant(time));
    return to_json(stats.roll_window(Instant(time)));
  };
  EXPECT_TRUE(write_at(0ms, 1).is_null());
  EXPECT_TRUE(write_at(99ms, 1).is_null());
  const Json first = write_at(1s, 2);
  EXPECT_EQ(first["framesPerBatchAvg"], 1.3);
  EXPECT_EQ(first["framesCursor"], 3);
  EXPECT_EQ(first["writeGapCounts"].dump(), R"({"backToBack":1,"warm":0,"cooling":1,"cold":1})");
  EXPECT_EQ(first.find("writeGapMs"), nullptr);

  const Json second = write_at(6s, 1);
  EXPECT_EQ(second["windowSecs"], 0.0);
  EXPECT_EQ(second["batches"], 1);
  const Json run = to_json(stats.run_summary(Instant(6s)));
  EXPECT_EQ(run["windowSecs"], 6.0);
  EXPECT_EQ(run["writeGapMs"]["cold"]["count"], 2);
}

class Diagnostics : public testing::Test {
 protected:
  ManualClock clock;
  SerialDiagnostics diagnostics{clock};
};

TEST_F(Diagnostics, RatesAreWorkedOutAtMostEveryQuarterSecond) {
  const auto cursor_rate_after = [&](Duration time, uint64_t packets) {
    clock.advance(time);
    diagnostics.count(Census::completed_ok, packets);
    return to_json(diagnostics.counters())["cursorHz"];
  };
  EXPECT_EQ(cursor_rate_after(1s, 100), 0.0);
  EXPECT_EQ(cursor_rate_after(100ms, 4), 0.0);
  EXPECT_EQ(cursor_rate_after(200ms, 6), 33.3);
  EXPECT_EQ(cursor_rate_after(249ms, 50), 33.3);
}

TEST_F(Diagnostics, TheTickWindowSetsLongIntervalsApartUntilAReset) {
  for (const uint64_t now_us : {1'000, 9'000, 41'000, 73'001}) {
    diagnostics.record_tick(now_us, 125);
  }
  const CursorTickWindow window = diagnostics.tick_window();
  EXPECT_EQ(std::tuple(window.first_tick_us, window.covered_us, window.gap_us, window.gap_count),
            std::tuple(1'000, 40'000, 32'001, 1));
  diagnostics.record_tick_duration(1ms);
  diagnostics.reset();
  EXPECT_EQ(diagnostics.tick_window().last_tick_us, 0U);
  EXPECT_FALSE(diagnostics.tick_snapshot());
}

TEST_F(Diagnostics, OnlyTheAwaitedRunsReportIsTaken) {
  EXPECT_FALSE(diagnostics.accept_arrival(R"({"packets":-1})"));
  EXPECT_FALSE(diagnostics.accept_arrival(R"({"secs":1,"secs":1})"));
  EXPECT_TRUE(diagnostics.accept_arrival(R"({"kind":"Run","requestId":"a","runId":"a"})"));
  EXPECT_TRUE(diagnostics.accept_arrival(R"({"kind":"run","requestId":"b","runId":"a"})"));
  EXPECT_FALSE(diagnostics.latency_run("a", 0s));

  const Thread phone = Thread::start_essential("phone", [&] {
    diagnostics.accept_arrival(R"({"kind":"run","requestId":"a","runId":"a","packets":9})");
  });
  EXPECT_EQ(diagnostics.latency_run("a", kPatience).value().packets, 9U);
  EXPECT_EQ(diagnostics.take_arrival().value().kind, "Run");
}

TEST_F(Diagnostics, ASampleCountsFromTheRunsStartAndItsDeltasFromTheLastSample) {
  const SerialLinkState links(diagnostics);
  diagnostics.count(Census::ticks, 1000);
  const DiagBaseline baseline{clock.now(), diagnostics.census(), diagnostics.counters()};
  DiagSample sample;
  const auto second_with = [&](uint64_t unchanged) {
    clock.advance(1s);
    diagnostics.count(Census::ticks, 100);
    diagnostics.count(Census::skipped_unchanged, unchanged);
    diagnostics.note_census(80, 1);
    sample = esp32_serial_report(links, baseline, sample.census, clock.now());
  };

  diagnostics.accept_arrival("{}");
  second_with(50);
  EXPECT_TRUE(sample.continuous_movement && sample.arrival);
  second_with(51);
  EXPECT_FALSE(sample.continuous_movement || sample.arrival);
  EXPECT_EQ(std::tuple(sample.at_secs, sample.census[Census::ticks], sample.ticks_delta),
            std::tuple(2.0, 200, 100));
  EXPECT_EQ(to_json(sample)["conservation"]["generation"].dump(),
            R"({"lhs":2,"rhs":0,"delta":2,"balanced":null})");
}

TEST(Ch340, NeedsItsDriverWhenAnyOfItsNodesIsUnwell) {
  const auto chip = [](std::optional<DeviceNode::Status> status) {
    return DeviceNode{.hardware_ids = {"x", R"(usb\vid_1a86&pid_7523)"}, .status = status};
  };
  const DeviceNode working = chip(DeviceNode::Status{});
  const DeviceNode foreign{.hardware_ids = {R"(USB\VID_0403)"}};
  const std::vector<std::pair<std::vector<DeviceNode>, Ch340State>> cases{
      {{foreign}, Ch340State::absent},
      {{foreign, working}, Ch340State::ok},
      {{working, chip(DeviceNode::Status{.problem = 28})}, Ch340State::needs_install},
      {{chip(DeviceNode::Status{.has_problem = true})}, Ch340State::needs_install},
      {{chip(std::nullopt)}, Ch340State::needs_install},
  };
  for (const auto& [nodes, state] : cases) {
    EXPECT_EQ(ch340_detect(fake_device_nodes(nodes)), state);
  }
}

}  // namespace
}  // namespace murel::test
