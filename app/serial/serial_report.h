// The serial link and its diagnostics as the page and the diagnostic recording see them. None of
// this waits.
#pragma once

#include "app/serial/serial_link.h"

namespace murel {

struct SerialLinkStatus {
  std::optional<std::string> port{};
  bool alive = false;
  std::optional<uint32_t> touch_move_hz{};
  uint32_t cursor_effective_hz = 0;
  bool touch_move_clamped = false;
  bool load_clamp_enabled = false;
  std::optional<WriterWindowSummary> write{};
  std::optional<WriterWindowSummary> write_run{};
  std::optional<FirmwareLoad> firmware_load{};
  CursorEgress egress{};
  CursorCensus cursor_census{};
  CursorConservation cursor_conservation{};

  void describe(Fields& fields);
};

SerialLinkStatus serial_link_status(const SerialLinkState& links, uint32_t cursor_effective_hz);

// Where the totals stood when a diagnostic run began.
struct DiagBaseline {
  Instant started_at{};
  CursorCensus census{};
  CursorEgress egress{};
};

// One second of a run. The totals count from the run's baseline.
struct DiagSample {
  double at_secs = 0;
  std::optional<LatencyMs> submit_ms{};
  std::optional<LatencyMs> write_complete_ms{};
  std::optional<LatencyMs> cursor_host_ms{};
  std::optional<LatencyMs> cursor_age_ms{};
  std::optional<WriterWindowSummary> write{};
  CursorEgress egress{};
  CursorCensus census{};
  CursorConservation conservation{};
  std::optional<FirmwareLoad> firmware_load{};
  std::optional<uint32_t> touch_move_hz{};
  bool touch_move_clamped = false;
  std::optional<PhoneCursorArrival> arrival{};
  uint64_t skipped_unchanged_delta = 0;
  uint64_t ticks_delta = 0;
  uint64_t generated_by_tick_delta = 0;
  uint64_t motion_in_delta = 0;
  bool continuous_movement = false;

  void describe(Fields& fields);
};

// `previous` is the census of the run's newest sample; all zero for the first.
DiagSample esp32_serial_report(const SerialLinkState& links, const DiagBaseline& baseline,
                               const CursorCensus& previous, Instant now);

}  // namespace murel
