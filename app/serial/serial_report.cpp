#include "app/serial/serial_report.h"

#include "base/numbers.h"

namespace murel {
namespace {

// At most half of the ticks found the cursor still, and four in five had fresh motion.
bool is_continuous_movement(const DiagSample& sample) {
  const auto ticks = static_cast<double>(sample.ticks_delta);
  return ticks > 0 && static_cast<double>(sample.skipped_unchanged_delta) / ticks <= 0.5 &&
         static_cast<double>(sample.motion_in_delta) >= 0.8 * ticks;
}

}  // namespace

void SerialLinkStatus::describe(Fields& fields) {
  fields.add("port", port);
  fields.add("alive", alive);
  fields.add("touchMoveHz", touch_move_hz);
  fields.add("cursorEffectiveHz", cursor_effective_hz);
  fields.computed("touchMoveBaseHz", kTouchMoveBaseHz);
  fields.add("touchMoveClamped", touch_move_clamped);
  fields.add("loadClampEnabled", load_clamp_enabled);
  fields.computed("maxBatchBytes", kMaxBatchBytes);
  fields.add("write", write);
  fields.add("writeRun", write_run);
  fields.add("firmwareLoad", firmware_load);
  fields.add("egress", egress);
  fields.add("cursorCensus", cursor_census);
  fields.add("cursorConservation", cursor_conservation);
}

void DiagSample::describe(Fields& fields) {
  fields.add("atSecs", at_secs);
  fields.add("submitMs", submit_ms);
  fields.add("writeCompleteMs", write_complete_ms);
  fields.add("cursorHostMs", cursor_host_ms);
  fields.add("cursorAgeMs", cursor_age_ms);
  fields.add("write", write);
  fields.add("egress", egress);
  fields.add("census", census);
  fields.add("conservation", conservation);
  fields.add("firmwareLoad", firmware_load);
  fields.add("touchMoveHz", touch_move_hz);
  fields.add("touchMoveClamped", touch_move_clamped);
  fields.add("arrival", arrival);
  fields.add("skippedUnchangedDelta", skipped_unchanged_delta);
  fields.add("ticksDelta", ticks_delta);
  fields.add("generatedByTickDelta", generated_by_tick_delta);
  fields.add("motionInDelta", motion_in_delta);
  fields.add("continuousMovement", continuous_movement);
}

SerialLinkStatus serial_link_status(const SerialLinkState& links, uint32_t cursor_effective_hz) {
  SerialLinkStatus status{.cursor_effective_hz = cursor_effective_hz,
                          .load_clamp_enabled = links.load_clamp_enabled(),
                          .egress = links.diagnostics().counters(),
                          .cursor_census = links.diagnostics().census()};
  size_t pending = 0;
  if (const std::shared_ptr<SerialLink> link = links.current()) {
    pending = link->writer().cursor_queue_depth();
    status.port = link->port_name();
    status.alive = link->alive();
    status.touch_move_hz = link->status().touch_move_hz();
    status.touch_move_clamped = link->status().load_clamped();
    status.write = link->writer().window_summary();
    status.write_run = link->writer().run_summary();
    status.firmware_load = link->status().firmware_load();
  }
  status.cursor_conservation = CursorConservation::of(status.cursor_census, pending).judged();
  return status;
}

DiagSample esp32_serial_report(const SerialLinkState& links, const DiagBaseline& baseline,
                               const CursorCensus& previous, Instant now) {
  const SerialLinkStatus status = serial_link_status(links, 0);
  const SerialDiagnostics::SendSnapshot ages = links.diagnostics().send_snapshot();
  const CursorCensus census = status.cursor_census.since(baseline.census);
  const CursorCensus delta = census.since(previous);
  DiagSample sample{
      .at_secs = round_to_decimals(as_seconds(now - baseline.started_at), 3),
      .cursor_host_ms = ages.send_latency,
      .cursor_age_ms = ages.tick_age,
      .write = status.write,
      .egress = status.egress.since(baseline.egress),
      .census = census,
      .conservation = CursorConservation::of(census, status.cursor_conservation.pending_at_end),
      .firmware_load = status.firmware_load,
      .touch_move_hz = status.touch_move_hz,
      .touch_move_clamped = status.touch_move_clamped,
      .arrival = links.diagnostics().take_arrival(),
      .skipped_unchanged_delta = delta[Census::skipped_unchanged],
      .ticks_delta = delta[Census::ticks],
      .generated_by_tick_delta = delta[Census::generated_by_tick],
      .motion_in_delta = delta[Census::motion_in]};
  if (status.write) {
    sample.submit_ms = status.write->port_write_ms;
    sample.write_complete_ms = status.write->write_complete_ms;
  }
  sample.continuous_movement = is_continuous_movement(sample);
  return sample;
}

}  // namespace murel
