#include "app/cursor_link/self_test/direction_probe.h"

#include "app/cursor_link/calibration.h"
#include "app/cursor_link/self_test/geometry.h"

namespace murel {
namespace {

constexpr Duration kReadyTimeout = 5s;
constexpr Duration kTailTimeout = 500ms;
// From just before the tap.
constexpr Duration kLandingWindow = 350ms;
constexpr Duration kPauseAfterLanding = 250ms;
constexpr Duration kPauseSlice = 10ms;
constexpr int32_t kActionDown = 0;

struct SelfTestProgress {
  const SweepContext& sweep;
  const PassPlan& plan;
  std::string_view phase;
  uint64_t point_index;
  uint64_t points_tapped;

  void describe(Fields& fields) const {
    fields.computed("sweepId", sweep.id);
    fields.computed("phase", phase);
    fields.computed("direction", name_of(plan.direction));
    fields.computed("directionIndex", static_cast<int>(plan.direction) + 1);
    fields.computed("directionTotal", kSelfTestDirections.size());
    fields.computed("pointIndex", point_index);
    fields.computed("pointTotal", plan.points.size());
    fields.computed("overallCompleted", plan.points_before + points_tapped);
    fields.computed("overallTotal", plan.points_overall);
  }
};

// An error that the phone reports ends the pass.
Result<> check_report(const CalReport::Body& report) {
  if (const auto* const error = std::get_if<RawTestError>(&report)) {
    return fail(error->text());
  }
  return {};
}

class DirectionProbe {
 public:
  DirectionProbe(SweepContext& sweep, ArtifactWriter& artifact, const PassPlan& plan)
      : sweep_(sweep),
        clock_(sweep.link.clock),
        artifact_(artifact),
        plan_(plan),
        pass_{{.direction = plan.direction, .attempt = plan.attempt}} {}

  Result<SelfTestPass> run() {
    MUREL_TRY(turn_phone());
    for (size_t index = 0; index < plan_.points.size() && !sweep_.should_stop(); ++index) {
      MUREL_TRY(take_late_landings());
      MUREL_TRY(tap_point(index));
    }
    if (!sweep_.is_cancelled()) {
      MUREL_TRY(probe_tail());
    }
    MUREL_TRY(judge_points());
    ignore_error(artifact_.flush(), "the sweep's last flush tells of a failure");
    return std::move(pass_);
  }

 private:
  enum class Moment { before_taps, after_taps };

  Result<> turn_phone() {
    while (sweep_.events.try_receive()) {
    }
    MUREL_TRY(sweep_.raw_test.request_rotation(sweep_.session.id, plan_.direction));
    emit_progress("waitingReady", 0);
    const Result<std::optional<ReadyInfo>> ready =
        await_geometry(Moment::before_taps, kReadyTimeout);
    MUREL_TRY(ready);
    if (!*ready) {
      return fail("ready_timeout");
    }
    SelfTestDirectionRecord& record = pass_.record;
    record.ready = **ready;
    record.display_state = sweep_.link.record()->phone.display_document();
    if (const auto model = self_test_geometry_model(record.display_state, record.ready.capture)) {
      record.geometry = *model;
    } else {
      record.model_error = model.error();
    }
    return artifact_.write(record);
  }

  Result<> take_late_landings() {
    while (const std::optional<CalReport::Body> report = sweep_.events.try_receive()) {
      MUREL_TRY(check_report(*report));
      std::optional<LandInfo> land = match_landing(*report);
      if (land && !pass_.points.empty() && !pass_.points.back().land) {
        land->late = true;
        pass_.points.back().land = land;
      } else if (land) {
        sweep_.link.log.heard("raw self-test orphan DOWN ignored");
      }
    }
    return {};
  }

  Result<> tap_point(size_t index) {
    emit_progress("scanning", index + 1);
    const Instant deadline = clock_.now() + kLandingWindow;
    const PlanePoint point = plan_.points[index];
    const Result<EmitInfo> emit =
        sweep_.raw_test.inject(sweep_.session.id, point.x, point.y, index);
    MUREL_TRY(emit);
    const Result<std::optional<LandInfo>> land =
        await<LandInfo>(deadline, [this](const auto& report) { return match_landing(report); });
    MUREL_TRY(land);
    pass_.points.push_back({plan_.direction, plan_.attempt, *emit, *land});
    if (*land) {
      pause();
    }
    return {};
  }

  void pause() {
    const Instant end = clock_.now() + kPauseAfterLanding;
    while (clock_.now() < end && !sweep_.is_cancelled()) {
      clock_.sleep_until(std::min(end, clock_.now() + kPauseSlice));
    }
  }

  Result<> probe_tail() {
    emit_progress("geometryProbe", plan_.points.size());
    MUREL_TRY(cursor_cal_send_acked(sweep_.link, sweep_.session.id, "GEOM_PROBE", "phase=tail"));
    const Result<std::optional<ReadyInfo>> tail = await_geometry(Moment::after_taps, kTailTimeout);
    MUREL_TRY(tail);
    if (!*tail) {
      pass_.record.ready.capture.degraded.emplace_back("geom_probe_unavailable");
      return {};
    }
    pass_.record.tail = *tail;
    return artifact_.write(pass_.record);
  }

  Result<> judge_points() {
    for (SelfTestPointRecord& point : pass_.points) {
      const Expectation expectation =
          self_test_derive_expectation(pass_.record, {point.emit.x_pct, point.emit.y_pct});
      point.derive = self_test_judge_point(expectation, point.land);
      MUREL_TRY(artifact_.write(point));
    }
    return {};
  }

  // What `match` makes of the first report that it takes; none at the deadline.
  template <class T, class Match>
  Result<std::optional<T>> await(Instant deadline, Match match) {
    for (;;) {
      const auto report = sweep_.events.receive(clock_, deadline);
      MUREL_TRY(report);
      if (!*report) {
        return std::nullopt;
      }
      MUREL_TRY(check_report(**report));
      if (std::optional<T> matched = match(**report)) {
        return matched;
      }
    }
  }

  Result<std::optional<ReadyInfo>> await_geometry(Moment moment, Duration timeout) {
    return await<ReadyInfo>(clock_.now() + timeout, [&](const CalReport::Body& report) {
      return match_geometry(report, moment);
    });
  }

  std::optional<ReadyInfo> match_geometry(const CalReport::Body& report, Moment moment) const {
    const auto* const geometry = std::get_if<RawTestGeometry>(&report);
    if (geometry == nullptr || geometry->target != name_of(plan_.direction) ||
        (geometry->kind == RawTestGeometry::Kind::probe_answer) != (moment == Moment::after_taps)) {
      return std::nullopt;
    }
    return ReadyInfo::from_report(*geometry, plan_.requested_display_id, sweep_.elapsed_ms());
  }

  std::optional<LandInfo> match_landing(const CalReport::Body& report) const {
    const auto* const hit = std::get_if<RawTestHit>(&report);
    if (hit == nullptr || hit->target != name_of(plan_.direction) ||
        hit->touch.action_masked != kActionDown) {
      return std::nullopt;
    }
    return LandInfo{.touch = hit->touch, .at_ms = sweep_.elapsed_ms()};
  }

  void emit_progress(std::string_view phase, uint64_t point_index) const {
    sweep_.link.events.emit(
        "murel://mapping-self-test-progress",
        to_json(SelfTestProgress{sweep_, plan_, phase, point_index, pass_.points.size()}));
  }

  SweepContext& sweep_;
  Clock& clock_;
  ArtifactWriter& artifact_;
  const PassPlan& plan_;
  SelfTestPass pass_;
};

}  // namespace

Result<SelfTestPass> self_test_probe_direction(SweepContext& sweep, ArtifactWriter& artifact,
                                               const PassPlan& plan) {
  return DirectionProbe(sweep, artifact, plan).run();
}

}  // namespace murel
