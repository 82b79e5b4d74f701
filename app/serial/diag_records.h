// The plain values that the serial diagnostics hand out.
#pragma once

#include "app/serial/latency_histogram.h"

namespace murel {

// The stations on a cursor packet's road, from the page's motion to the completed write.
enum class Census {
  motion_in,
  generated,
  skipped_no_route,
  skipped_absent,
  folded_outbox,
  offered_writer,
  folded_writer,
  overflow_writer,
  completed_ok,
  failed,
  ticks,
  skipped_unchanged,
  generated_by_tick,
  edge_show,
  edge_hide,
  edge_flash,
};
constexpr auto enum_names(Census) {
  return names("motionIn", "generated", "skippedNoRoute", "skippedAbsent", "foldedOutbox",
               "offeredWriter", "foldedWriter", "overflowWriter", "completedOk", "failed", "ticks",
               "skippedUnchanged", "generatedByTick", "edgeShow", "edgeHide", "edgeFlash");
}

struct CursorCensus {
  static constexpr size_t kSize = enum_names(Census{}).size();
  std::array<uint64_t, kSize> counts{};

  uint64_t operator[](Census counter) const { return counts[static_cast<size_t>(counter)]; }
  CursorCensus since(const CursorCensus& baseline) const;
  void describe(Fields& fields);
};

// What has left for the phone. The last two are the census's completed_ok and folded_outbox.
enum class Egress { touch_move, touch_edge, mouse, keyboard, pen, cursor, cursor_folded };

struct CursorEgress {
  static constexpr size_t kSize = 7;
  // Per second.
  std::array<double, kSize> rates{};
  std::array<uint64_t, kSize> totals{};

  double rate(Egress kind) const { return rates[static_cast<size_t>(kind)]; }
  uint64_t total(Egress kind) const { return totals[static_cast<size_t>(kind)]; }
  // The same rates, with the totals counted from the baseline's.
  CursorEgress since(const CursorEgress& baseline) const;
  void describe(Fields& fields);
};

struct ConservationCheck {
  uint64_t lhs = 0;
  uint64_t rhs = 0;
  // Empty where packets may still be on their way.
  std::optional<bool> balanced{};

  int64_t delta() const { return static_cast<int64_t>(lhs - rhs); }
  void describe(Fields& fields);
};

// Whether every packet that was made, and every one that the writer was given, is accounted for.
struct CursorConservation {
  ConservationCheck generation{};
  ConservationCheck writer{};
  uint64_t pending_at_end = 0;

  // Without the verdicts.
  static CursorConservation of(const CursorCensus& census, uint64_t pending);
  CursorConservation judged() const;
  void describe(Fields& fields);
};

// The phone's own measurement of the cursor packets that reached it.
struct PhoneCursorArrival {
  std::string kind{};
  std::optional<std::string> request_id{};
  std::optional<std::string> run_id{};
  double secs = 0;
  uint64_t packets = 0;
  double p50_ms = 0;
  double p95_ms = 0;
  double p99_ms = 0;
  double p999_ms = 0;
  double max_ms = 0;
  uint64_t gaps_over_1p5t = 0;
  uint64_t gaps_under_0p5t = 0;
  uint64_t gaps_over_3t = 0;
  uint64_t gaps_over_t_plus_4 = 0;
  uint64_t seq_missing = 0;
  uint64_t edges_show = 0;
  uint64_t edges_hide = 0;
  uint64_t hide_packets = 0;
  uint64_t edges_flash = 0;
  uint64_t resumes = 0;
  double target_hz = 0;
  std::optional<LatencyMs> reader_late_ms{};
  std::optional<LatencyMs> reader_blocked_ms{};

  void describe(Fields& fields);
};

// How much of a run the cursor's tick loop covered. Times count from the shared origin; 0 is none.
struct CursorTickWindow {
  uint64_t first_tick_us = 0;
  uint64_t last_tick_us = 0;
  uint64_t covered_us = 0;
  // Intervals of more than four periods.
  uint64_t gap_us = 0;
  uint32_t gap_count = 0;
};

// Of all links. A writer's own summary comes out only once a second, and never after it has failed.
struct WriteFaults {
  uint64_t errors = 0;
  uint64_t stalls = 0;
};

struct CensusNoteState {
  bool noted = false;
  uint64_t age_ms = 0;
  bool offered_since = false;
};

}  // namespace murel
