#include "app/serial/serial_diag.h"

#include "base/numbers.h"
#include "base/thread.h"

namespace murel {
namespace {

constexpr Duration kRateInterval = 250ms;

std::optional<LatencyMs> summary_if_any(const LatencyHistogram& histogram) {
  return histogram.count() > 0 ? std::optional(histogram.summary()) : std::nullopt;
}

}  // namespace

void SerialDiagnostics::record_tick(uint64_t now_us, uint32_t rate_hz) {
  const std::lock_guard lock(timing_mutex_);
  const uint64_t previous = std::exchange(tick_window_.last_tick_us, now_us);
  if (previous == 0) {
    tick_window_.first_tick_us = now_us;
    return;
  }
  const uint64_t interval = saturating_sub(now_us, previous);
  if (interval > 4'000'000 / std::max(rate_hz, 1U)) {
    tick_window_.gap_us += interval;
    ++tick_window_.gap_count;
  } else {
    tick_window_.covered_us += interval;
  }
}

void SerialDiagnostics::record_tick_duration(Duration duration) {
  const std::lock_guard lock(timing_mutex_);
  tick_duration_.record_duration(duration);
}

void SerialDiagnostics::record_tick_value(uint64_t age_us) {
  const std::lock_guard lock(timing_mutex_);
  tick_age_.record_value(age_us);
}

void SerialDiagnostics::record_send_value(uint64_t age_us) {
  const std::lock_guard lock(timing_mutex_);
  send_latency_.record_value(age_us);
}

void SerialDiagnostics::note_census(uint64_t motion_in, uint64_t generated) {
  count(Census::motion_in, motion_in);
  count(Census::generated, generated);
  const std::lock_guard lock(mutex_);
  note_ = {clock_.now(), census()[Census::offered_writer]};
}

bool SerialDiagnostics::accept_arrival(std::string_view json_text) {
  Result<PhoneCursorArrival> report = from_json_text<PhoneCursorArrival>(json_text);
  if (!report) {
    return false;
  }
  const std::lock_guard lock(mutex_);
  auto& slot = report->kind == "run" ? run_report_ : periodic_report_;
  slot = std::move(*report);
  run_reported_.notify_all();
  return true;
}

uint64_t SerialDiagnostics::reset() {
  const std::lock_guard lock(timing_mutex_);
  tick_duration_ = tick_age_ = send_latency_ = {};
  tick_window_ = {};
  return ++reset_generation_;
}

void SerialDiagnostics::clear_arrivals() {
  const std::lock_guard lock(mutex_);
  periodic_report_.reset();
  run_report_.reset();
}

std::optional<LatencyMs> SerialDiagnostics::tick_snapshot() const {
  const std::lock_guard lock(timing_mutex_);
  return summary_if_any(tick_duration_);
}

SerialDiagnostics::SendSnapshot SerialDiagnostics::send_snapshot() const {
  const std::lock_guard lock(timing_mutex_);
  return {summary_if_any(send_latency_), summary_if_any(tick_age_)};
}

CursorTickWindow SerialDiagnostics::tick_window() const {
  const std::lock_guard lock(timing_mutex_);
  return tick_window_;
}

CursorCensus SerialDiagnostics::census() const {
  CursorCensus census;
  std::copy(census_.begin(), census_.end(), census.counts.begin());
  return census;
}

CensusNoteState SerialDiagnostics::census_snapshot() const {
  const uint64_t offered = census()[Census::offered_writer];
  const std::lock_guard lock(mutex_);
  if (!note_) {
    return {.offered_since = offered > 0};
  }
  return {.noted = true,
          .age_ms = saturating_cast<uint64_t>(whole_millis(clock_.now() - note_->at)),
          .offered_since = offered > note_->offered_writer};
}

CursorEgress SerialDiagnostics::counters() {
  const std::lock_guard lock(mutex_);
  const CursorCensus cursor = census();
  CursorEgress egress{.rates = last_rates_.rates};
  std::copy(hid_sent_.begin(), hid_sent_.end(), egress.totals.begin());
  egress.totals[static_cast<size_t>(Egress::cursor)] = cursor[Census::completed_ok];
  egress.totals[static_cast<size_t>(Egress::cursor_folded)] = cursor[Census::folded_outbox];

  const Instant now = clock_.now();
  if (rates_at_ && now - *rates_at_ < kRateInterval) {
    return egress;
  }
  if (rates_at_) {
    const CursorEgress growth = egress.since(last_rates_);
    for (size_t i = 0; i < CursorEgress::kSize; ++i) {
      egress.rates[i] = round_to_decimals(
          static_cast<double>(growth.totals[i]) / as_seconds(now - *rates_at_), 1);
    }
  }
  rates_at_ = now;
  last_rates_ = egress;
  return egress;
}

std::optional<PhoneCursorArrival> SerialDiagnostics::take_arrival() {
  const std::lock_guard lock(mutex_);
  return std::exchange(periodic_report_, std::nullopt);
}

std::optional<PhoneCursorArrival> SerialDiagnostics::latency_run(std::string_view id,
                                                                 Duration timeout) {
  std::unique_lock lock(mutex_);
  const bool matches = this_thread::wait_until(run_reported_, lock, deadline_after(timeout), [&] {
    return run_report_ && run_report_->request_id == id && run_report_->run_id == id;
  });
  std::optional<PhoneCursorArrival> report = std::exchange(run_report_, std::nullopt);
  return matches ? report : std::nullopt;
}

}  // namespace murel
