#include "app/hid/worker_metrics.h"

#include "app/hid/log.h"
#include "base/numbers.h"

namespace murel {
namespace {

constexpr Duration kLineInterval = 1s;
constexpr std::array kThresholds{1ms, 3ms, 5ms};

// All reports; then the kinds, at their own numbers; then the classes of touch.
constexpr auto kGroupKeys = names("", ".keyboard", ".mouse", ".touch", ".touch.down", ".touch.move",
                                  ".touch.up", ".touch.other");
constexpr size_t kAllReports = 0;
constexpr size_t kFirstTouchClass = 4;

Json perf_counter_value(uint64_t count) {
  return Json::object({{"avg", 0}, {"count", count}, {"max", 0}, {"total", 0}});
}

// `total` and `max` are in units of 1 / `divisor`.
Json perf_timing_value(uint64_t count, uint64_t total, uint64_t max, double divisor = 1) {
  const double sum = static_cast<double>(total) / divisor;
  const double average = count > 0 ? sum / static_cast<double>(count) : 0;
  return Json::object({{"avg", round_to_decimals(average, 3)},
                       {"count", count},
                       {"max", round_to_decimals(static_cast<double>(max) / divisor, 3)},
                       {"total", round_to_decimals(sum, 3)}});
}

Json pressure_metrics(const QueuePressure& queue) {
  return Json::object(
      {{"hid.stream.drop.touchMove", perf_counter_value(queue.dropped_moves)},
       {"hid.stream.drop.touchMove.queueDepth",
        perf_timing_value(queue.dropped_moves, queue.dropped_depth_sum, queue.dropped_depth_max)},
       {"hid.worker.queue.depth", perf_timing_value(1, queue.depth, queue.depth)},
       {"hid.worker.queue.peak", perf_timing_value(1, queue.peak, queue.peak)}});
}

}  // namespace

void HidWorkerMetrics::Timing::add(Duration duration) {
  const auto micros = saturating_cast<uint64_t>(whole_micros(duration));
  ++count;
  total_us += micros;
  max_us = std::max(max_us, micros);
}

Json HidWorkerMetrics::Timing::value() const {
  return perf_timing_value(count, total_us, max_us, 1000);
}

void HidWorkerMetrics::Breakdown::add(const QueuedReport& report, Duration duration) {
  const HidReportKind kind = report.report.kind();
  groups[kAllReports].add(duration);
  if (kind != HidReportKind::pen) {
    groups[static_cast<size_t>(kind)].add(duration);
  }
  if (kind == HidReportKind::touch) {
    groups[kFirstTouchClass + static_cast<size_t>(report.touch_class)].add(duration);
  }
  for (size_t i = 0; i < kThresholds.size(); ++i) {
    over_threshold[i] += duration >= kThresholds[i] ? 1 : 0;
  }
}

void HidWorkerMetrics::Breakdown::write_times(Json& metrics, std::string_view prefix) const {
  for (size_t i = 0; i < groups.size(); ++i) {
    metrics.set(fmt::format("{}{}.ms", prefix, kGroupKeys[i]), groups[i].value());
  }
  for (size_t i = 0; i < kThresholds.size(); ++i) {
    metrics.set(fmt::format("{}.over{}ms", prefix, kThresholds[i].count()),
                perf_counter_value(over_threshold[i]));
  }
}

void HidWorkerMetrics::Breakdown::write_counts(Json& metrics, std::string_view prefix) const {
  for (size_t i = 0; i < groups.size(); ++i) {
    metrics.set(fmt::format("{}{}", prefix, kGroupKeys[i]), perf_counter_value(groups[i].count));
  }
}

void HidWorkerMetrics::account(const QueuedReport& report, Duration queue_wait,
                               Duration send_time) {
  queue_wait_.add(report, queue_wait);
  send_time_.add(report, send_time);
}

void HidWorkerMetrics::flush_if_due(Instant now) {
  if (!last_line_at_ || now - *last_line_at_ >= kLineInterval) {
    flush(now);
  }
}

void HidWorkerMetrics::flush(Instant now) {
  last_line_at_ = now;
  const QueuePressure pressure = queue_.take_pressure();
  if (send_time_.groups[kAllReports].count == 0 && pressure.dropped_moves == 0 &&
      dropped_taps_ == 0) {
    return;
  }
  Json metrics = pressure_metrics(pressure);
  // Only where it happened, so that the line of a transport that keeps up stays as it was.
  if (const uint64_t taps = std::exchange(dropped_taps_, 0); taps > 0) {
    metrics.set("hid.worker.drop.touchTap", perf_counter_value(taps));
  }
  send_time_.write_counts(metrics, "hid.worker.report");
  queue_wait_.write_times(metrics, "hid.worker.queue.wait");
  send_time_.write_times(metrics, "hid.worker.send");
  queue_wait_ = send_time_ = {};

  const Json line =
      Json::object({{"kind", "runtime-perf"}, {"ts", perf_log_timestamp()}, {"metrics", metrics}});
  if (const Result<std::string> appended = log_.append(line.dump()); !appended) {
    kHidLog.trace("append hid worker perf failed e={}", appended.error());
  }
}

}  // namespace murel
