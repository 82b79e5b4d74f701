// Counters and histograms that tell where cursor packets and HID reports went, and how late. The
// totals only grow: a reader takes a baseline. Any thread may record and read.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app/serial/diag_records.h"

namespace murel {

class SerialDiagnostics {
 public:
  explicit SerialDiagnostics(const Clock& clock = real_clock()) : clock_(clock) {}

  void count(Census counter, uint64_t amount = 1) {
    census_[static_cast<size_t>(counter)].fetch_add(amount, std::memory_order_relaxed);
  }
  // For the kinds of HID report.
  void count_sent(Egress kind) {
    hid_sent_.at(static_cast<size_t>(kind)).fetch_add(1, std::memory_order_relaxed);
  }

  void count_write_error() { ++write_errors_; }
  void count_write_stall() { ++write_stalls_; }

  // One tick of the cursor's loop, into the tick window.
  void record_tick(uint64_t now_us, uint32_t rate_hz);
  // How late a tick was.
  void record_tick_duration(Duration duration);
  // A cursor sample's age when a tick took it, and when it had been sent.
  void record_tick_value(uint64_t age_us);
  void record_send_value(uint64_t age_us);
  // What the page has counted since its last note.
  void note_census(uint64_t motion_in, uint64_t generated);
  // False, with nothing changed, when the text is no PhoneCursorArrival.
  bool accept_arrival(std::string_view json_text);

  // Begins a diagnostic run: empties the histograms and the tick window, and has the serial writer
  // begin its run statistics anew. Answers the new generation.
  uint64_t reset();
  uint64_t reset_generation() const { return reset_generation_; }
  void clear_arrivals();

  struct SendSnapshot {
    std::optional<LatencyMs> send_latency;
    std::optional<LatencyMs> tick_age;
  };
  // Each summary is none while its histogram is empty.
  std::optional<LatencyMs> tick_snapshot() const;
  SendSnapshot send_snapshot() const;
  CursorTickWindow tick_window() const;
  CursorCensus census() const;
  WriteFaults write_faults() const { return {write_errors_, write_stalls_}; }
  CensusNoteState census_snapshot() const;
  // All readers share the rates, which are worked out at most every 250 ms.
  CursorEgress counters();

  // The latest periodic report, once.
  std::optional<PhoneCursorArrival> take_arrival();
  // Waits for the phone's report of that run.
  std::optional<PhoneCursorArrival> latency_run(std::string_view id, Duration timeout);

 private:
  struct CensusNote {
    Instant at;
    uint64_t offered_writer;
  };

  const Clock& clock_;
  std::array<std::atomic<uint64_t>, CursorCensus::kSize> census_{};
  std::array<std::atomic<uint64_t>, static_cast<size_t>(Egress::cursor)> hid_sent_{};
  std::atomic<uint64_t> write_errors_ = 0;
  std::atomic<uint64_t> write_stalls_ = 0;
  std::atomic<uint64_t> reset_generation_ = 0;

  // Taken for every cursor packet, so it guards nothing else.
  mutable std::mutex timing_mutex_;
  LatencyHistogram tick_duration_;
  LatencyHistogram tick_age_;
  LatencyHistogram send_latency_;
  CursorTickWindow tick_window_;

  mutable std::mutex mutex_;
  std::optional<CensusNote> note_;
  std::optional<Instant> rates_at_;
  CursorEgress last_rates_;
  std::optional<PhoneCursorArrival> periodic_report_;
  std::optional<PhoneCursorArrival> run_report_;
  std::condition_variable_any run_reported_;
};

}  // namespace murel
