#include "app/cursor_link/self_test/verdict.h"

#include <algorithm>

#include "app/cursor_link/self_test/geometry.h"
#include "base/text.h"

namespace murel {
namespace {

constexpr const char* kRotationFailedFlag = "rotation_force_failed";
constexpr const char* kOrientationInconsistentFlag = "orientation_inconsistent";

struct Outcome {
  std::string_view session;
  std::string_view summary;
};

constexpr Outcome kCaptureError{"capture_error", "检测未能完成：手机无法提供可信的屏幕几何"};
constexpr Outcome kRouteUnavailable{"route_unavailable",
                                    "检测未能完成：注入触摸无法到达手机捕获界面"};
constexpr Outcome kIncomplete{"incomplete", "检测未完成：已保留并可上报当前采集的数据"};
constexpr Outcome kBrokenOff{"incomplete", "检测未完成：已安全关闭检测会话"};
constexpr Outcome kMappingProblem{"problem", "检测到映射问题：点击落点与闭式几何模型不一致"};
constexpr Outcome kPhoneInconsistent{"problem",
                                     "检测到问题：手机方向读数自相矛盾；点击结果见各方向明细"};
constexpr Outcome kIdentity{"identity", "映射正常：已实测方向的点击位置都正确"};

bool holds(const std::vector<std::string>& flags, std::string_view flag) {
  return std::ranges::find(flags, flag) != flags.end();
}

bool suspects_quarter_turn(const Json& display_state) {
  return display_state["defaultDisplay"]["metricsDebug"]["panelQuarterTurnSuspect"] == true;
}

// A panel that is mounted crosswise explains the contradiction.
bool contradicts_its_orientation(const Json& display_state) {
  return display_state["defaultDisplay"]["metricsDebug"]["orientationConsistent"] == false &&
         !suspects_quarter_turn(display_state);
}

std::vector<std::string> session_flags(const SelfTestEvidence& evidence) {
  std::vector<std::string> flags = evidence.end.flags;
  const auto flag_if_any_state = [&](const char* flag, bool (*shows)(const Json&)) {
    const auto in_pass = [&](const SelfTestPass& pass) { return shows(pass.record.display_state); };
    if (shows(evidence.start.display_state) || std::ranges::any_of(evidence.passes, in_pass)) {
      flags.emplace_back(flag);
    }
  };
  flag_if_any_state(kOrientationInconsistentFlag, contradicts_its_orientation);
  flag_if_any_state("panel_quarter_turn", suspects_quarter_turn);
  return flags;
}

bool failed_to_rotate(const SelfTestDirectionRecord& record, std::span<const SelfTestPass> passes) {
  const CaptureGeometry& capture = record.ready.capture;
  if (record.direction == SelfTestDirection::portrait) {
    return capture.height < capture.width;
  }
  const auto is_same_landscape = [&](const SelfTestPass& pass) {
    return pass.record.direction == SelfTestDirection::landscape &&
           pass.record.ready.capture.rotation == capture.rotation;
  };
  return capture.width < capture.height ||
         (record.direction == SelfTestDirection::reverse_landscape &&
          std::ranges::any_of(passes, is_same_landscape));
}

// The flag that says why the pass's points prove nothing, if so.
const char* reason_to_distrust(const SelfTestPass& pass, std::span<const SelfTestPass> passes) {
  const SelfTestDirectionRecord& record = pass.record;
  const auto is_mismatch = [](const SelfTestPointRecord& point) {
    return point.derive.expectation.kind == ExpectationKind::capture_mismatch;
  };
  if (failed_to_rotate(record, passes)) {
    return kRotationFailedFlag;
  }
  if (record.model_error || std::ranges::any_of(pass.points, is_mismatch)) {
    return "capture_mismatch";
  }
  return record.tail && record.tail->capture != record.ready.capture ? "capture_shifted" : nullptr;
}

void judge_points(std::span<const SelfTestPointRecord> points, DirectionSummary& summary) {
  bool hit_a_bar = false;
  for (const SelfTestPointRecord& point : points) {
    const ExpectationKind expected = point.derive.expectation.kind;
    if (expected != ExpectationKind::unobserved) {
      ++summary.observed;
      summary.matched += point.derive.ok ? 1 : 0;
    }
    hit_a_bar |= expected == ExpectationKind::miss && point.land;
  }
  if (hit_a_bar) {
    summary.verdict = DirectionVerdict::bar_hit;
  } else if (summary.landed == 0) {
    summary.verdict = DirectionVerdict::no_landings;
  } else if (summary.observed > 0 && summary.matched == summary.observed) {
    summary.verdict = DirectionVerdict::identity;
  } else {
    summary.verdict = classify_landings(points);
  }
}

DirectionSummary judge_pass(const SelfTestPass& pass, std::span<const SelfTestPass> passes) {
  DirectionSummary summary{.flags = pass.record.ready.capture.degraded,
                           .total = pass.points.size(),
                           .landed = pass.landed()};
  if (runtime_geometry_disagrees(pass.record)) {
    summary.flags.emplace_back("runtime_geometry_disagrees");
  }
  if (const char* const flag = reason_to_distrust(pass, passes)) {
    summary.flags.emplace_back(flag);
  } else {
    judge_points(pass.points, summary);
  }
  return summary;
}

Outcome overall_outcome(const SelfTestSessionEndRecord& end, const SweepVerdict& verdict) {
  if (end.terminal_error) {
    return kCaptureError;
  }
  if (end.route_unavailable) {
    return kRouteUnavailable;
  }
  if (end.cancelled) {
    return kIncomplete;
  }
  size_t identities = 0;
  bool all_clean = true;
  for (const auto& [name, direction] : verdict.per_direction) {
    if (is_mapping_problem(direction.verdict)) {
      return kMappingProblem;
    }
    const bool identity = direction.verdict == DirectionVerdict::identity;
    identities += identity ? 1 : 0;
    all_clean &= identity || holds(direction.flags, kRotationFailedFlag);
  }
  if (identities >= 2 && all_clean) {
    return kIdentity;
  }
  const bool inconsistent = holds(verdict.flags, kTopologyTransitionFlag) ||
                            holds(verdict.flags, kOrientationInconsistentFlag);
  return inconsistent ? kPhoneInconsistent : kIncomplete;
}

std::string technical_details(const std::map<std::string, DirectionSummary>& directions) {
  std::vector<std::string> lines;
  for (const auto& [name, summary] : directions) {
    lines.push_back(fmt::format("{}: {} (matched={}/{} landed={}){}{}", name,
                                name_of(summary.verdict), summary.matched, summary.observed,
                                summary.landed,
                                summary.flags.empty() ? "" : " flags=", join(summary.flags, ",")));
  }
  return join(lines, "\n");
}

}  // namespace

void DirectionSummary::describe(Fields& fields) {
  fields.add("verdict", verdict);
  fields.add("flags", flags);
  fields.add("total", total);
  fields.add("observed", observed);
  fields.add("landed", landed);
  fields.add("matched", matched);
}

SweepVerdict SweepVerdict::of_failure(const std::string& error) {
  return {.session = kBrokenOff.session,
          .flags = {error},
          .summary = kBrokenOff.summary,
          .technical_details = error};
}

void SweepVerdict::describe(Fields& fields) {
  fields.add("perDirection", per_direction);
  fields.add("session", session);
  fields.add("flags", flags);
  fields.add("summary", summary);
  fields.add("technicalDetails", technical_details);
}

void SelfTestVerdictRecord::describe(Fields& fields) {
  describe_artifact_header(fields, "verdict");
  fields.flatten(verdict);
  fields.add("finishedAt", finished_at);
}

SweepVerdict self_test_verdict(const SelfTestEvidence& evidence) {
  SweepVerdict verdict{.flags = session_flags(evidence)};
  // A direction's later pass takes the place of its first.
  for (const SelfTestPass& pass : evidence.passes) {
    verdict.per_direction[std::string(name_of(pass.record.direction))] =
        judge_pass(pass, evidence.passes);
  }
  const Outcome outcome = overall_outcome(evidence.end, verdict);
  verdict.session = outcome.session;
  verdict.summary = outcome.summary;
  verdict.technical_details = technical_details(verdict.per_direction);
  return verdict;
}

std::string self_test_report_text(const SelfTestEvidence& evidence, const SweepVerdict& verdict) {
  std::string text = fmt::format(
      "{}\nschemaVersion={} geometryModelVersion={} verdictAlgoVersion={}\n"
      "sessionId={} protocol={} pristine={}\n{}\n\ndevice={}\nstartDstate={}\nendDstate={}\n",
      verdict.summary, kSelfTestSchemaVersion, kGeometryModelVersion, kVerdictAlgorithmVersion,
      evidence.start.session_id, kSelfTestProtocol, to_json(PristineInfo()).dump(),
      verdict.technical_details, evidence.start.device.dump(), evidence.start.display_state.dump(),
      evidence.end.display_state.dump());
  std::string point_lines;
  for (const auto& [record, points] : evidence.passes) {
    text += fmt::format("geometry dir={} attempt={} ready={} tail={} dstate={}\n",
                        name_of(record.direction), record.attempt, to_json(record.ready).dump(),
                        to_json(record.tail).dump(), record.display_state.dump());
    for (const SelfTestPointRecord& point : points) {
      const EmitInfo& emit = point.emit;
      point_lines += fmt::format("{} #{} emit=({},{}) logical=({},{}) actual={} derive={}\n",
                                 name_of(point.direction), emit.point_index, emit.x_pct, emit.y_pct,
                                 emit.x_logical, emit.y_logical, to_json(point.land).dump(),
                                 to_json(point.derive).dump());
    }
  }
  return text + "\npoints:\n" + point_lines;
}

}  // namespace murel
