#include "app/serial/diag_records.h"

#include "base/numbers.h"

namespace murel {
namespace {

template <size_t N>
std::array<uint64_t, N> counted_from(const std::array<uint64_t, N>& baseline,
                                     std::array<uint64_t, N> totals) {
  for (size_t i = 0; i < N; ++i) {
    totals[i] = saturating_sub(totals[i], baseline[i]);
  }
  return totals;
}

template <class T, size_t N>
void describe_each(Fields& fields, const std::array<std::string_view, N>& keys,
                   std::array<T, N>& values) {
  for (size_t i = 0; i < N; ++i) {
    fields.add(keys[i], values[i]);
  }
}

}  // namespace

CursorCensus CursorCensus::since(const CursorCensus& baseline) const {
  return {counted_from(baseline.counts, counts)};
}

void CursorCensus::describe(Fields& fields) { describe_each(fields, enum_names(Census{}), counts); }

CursorEgress CursorEgress::since(const CursorEgress& baseline) const {
  return {rates, counted_from(baseline.totals, totals)};
}

void CursorEgress::describe(Fields& fields) {
  describe_each(fields,
                names("touchMoveHz", "touchEdgeHz", "mouseHz", "keyboardHz", "penHz", "cursorHz",
                      "cursorDroppedHz"),
                rates);
  describe_each(fields,
                names("touchMoveTotal", "touchEdgeTotal", "mouseTotal", "keyboardTotal", "penTotal",
                      "cursorTotal", "cursorFoldedOutboxTotal"),
                totals);
}

void ConservationCheck::describe(Fields& fields) {
  fields.add("lhs", lhs);
  fields.add("rhs", rhs);
  fields.computed("delta", delta());
  fields.add("balanced", balanced);
}

CursorConservation CursorConservation::of(const CursorCensus& census, uint64_t pending) {
  using enum Census;
  return {.generation = {census[generated], census[skipped_no_route] + census[skipped_absent] +
                                                census[folded_outbox] + census[offered_writer]},
          .writer = {census[offered_writer], census[failed] + census[completed_ok] +
                                                 census[folded_writer] + census[overflow_writer] +
                                                 pending},
          .pending_at_end = pending};
}

CursorConservation CursorConservation::judged() const {
  CursorConservation copy = *this;
  copy.generation.balanced = generation.delta() == 0;
  copy.writer.balanced = writer.delta() == 0;
  return copy;
}

void CursorConservation::describe(Fields& fields) {
  fields.add("generation", generation);
  fields.add("writer", writer);
  fields.add("pendingAtEnd", pending_at_end);
}

void PhoneCursorArrival::describe(Fields& fields) {
  fields.record("PhoneCursorArrival");
  fields.add("kind", kind);
  fields.add("requestId", request_id);
  fields.add("runId", run_id);
  fields.add("secs", secs);
  fields.add("packets", packets);
  fields.add("p50Ms", p50_ms);
  fields.add("p95Ms", p95_ms);
  fields.add("p99Ms", p99_ms);
  fields.add("p999Ms", p999_ms);
  fields.add("maxMs", max_ms);
  fields.add("gapsOver1p5t", gaps_over_1p5t);
  fields.add("gapsUnder0p5t", gaps_under_0p5t);
  fields.add("gapsOver3t", gaps_over_3t);
  fields.add("gapsOverTPlus4", gaps_over_t_plus_4);
  fields.add("seqMissing", seq_missing);
  fields.add("edgesShow", edges_show);
  fields.add("edgesHide", edges_hide);
  fields.add("hidePackets", hide_packets);
  fields.add("edgesFlash", edges_flash);
  fields.add("resumes", resumes);
  fields.add("targetHz", target_hz);
  fields.add("readerLateMs", reader_late_ms);
  fields.add("readerBlockedMs", reader_blocked_ms);
}

}  // namespace murel
