#include "app/cursor_link/self_test/records.h"

#include <algorithm>

#include "base/version.h"

namespace murel {

void describe_artifact_header(Fields& fields, std::string_view kind) {
  fields.computed("t", kind);
  fields.computed("schemaVersion", kSelfTestSchemaVersion);
  fields.computed("geometryModelVersion", kGeometryModelVersion);
  fields.computed("verdictAlgoVersion", kVerdictAlgorithmVersion);
}

ReadyInfo ReadyInfo::from_report(RawTestGeometry report, int32_t requested_display_id,
                                 uint64_t at_ms) {
  const bool legacy = report.kind == RawTestGeometry::Kind::legacy_ready;
  if (legacy) {
    report.capture.degraded = {"legacy_app"};
  }
  return {std::move(report.raw),
          std::move(report.capture),
          requested_display_id,
          report.seq,
          at_ms,
          legacy};
}

void ReadyInfo::describe(Fields& fields) {
  fields.add("raw", raw);
  capture.describe_size(fields);
  fields.add("requestedDisplayId", requested_display_id);
  capture.describe_details(fields);
  fields.add("readySeq", ready_seq);
  fields.add("atMs", at_ms);
  fields.add("legacy", legacy);
}

void GeometryModel::describe(Fields& fields) {
  fields.add("kind", kind);
  fields.add("p", panel);
  fields.add("d", display);
  fields.add("l", content);
  fields.add("rot", rotation);
}

void LandInfo::describe(Fields& fields) {
  touch.describe_position(fields);
  touch.describe_origin(fields);
  touch.describe_times(fields);
  fields.add("late", late);
  fields.add("atMs", at_ms);
}

void BoxRect::describe(Fields& fields) {
  fields.add("x", origin.x);
  fields.add("y", origin.y);
  fields.add("w", size.x);
  fields.add("h", size.y);
}

void Expectation::describe(Fields& fields) {
  fields.add("expect", kind);
  if (kind == ExpectationKind::hit || kind == ExpectationKind::unobserved) {
    fields.add("x", position.x);
    fields.add("y", position.y);
    fields.add("box_rect", box).omit_if(kind != ExpectationKind::hit);
  } else if (kind == ExpectationKind::capture_mismatch) {
    fields.add("box_w", box.size.x);
    fields.add("box_h", box.size.y);
  }
}

void DeriveInfo::describe(Fields& fields) {
  fields.add("expectation", expectation);
  fields.add("errXPx", error_x);
  fields.add("errYPx", error_y);
  fields.add("ok", ok);
}

void PristineInfo::describe(Fields& fields) {
  fields.computed("emitPath", "raw_test_tap_impl->hid_session::enqueue_report");
  fields.computed("runtimeEngine", "bypassed");
  fields.computed("calibration", "absent_by_construction");
  fields.computed("hidDevices", "touch");
  fields.computed("pen", "disabled");
}

void SelfTestSessionRecord::describe(Fields& fields) {
  describe_artifact_header(fields, "session");
  fields.add("sessionId", session_id);
  fields.add("startedAt", started_at);
  fields.computed("appVersionPc", kAppVersion);
  fields.add("dev", device);
  fields.add("dstate", display_state);
  fields.computed("protocol", kSelfTestProtocol);
  // The closing record has the final values of the keys that are empty here.
  fields.computed("degraded", Json::array());
  fields.computed("pristine", to_json(PristineInfo()));
  fields.computed("flags", Json::array());
  fields.computed("terminalError", nullptr);
  fields.computed("cancelled", false);
  fields.computed("routeUnavailable", false);
}

void SelfTestDirectionRecord::describe(Fields& fields) {
  describe_artifact_header(fields, tail ? "geom" : "ready");
  fields.add("direction", direction);
  fields.add("attempt", attempt);
  fields.add("ready", ready);
  fields.add("tail", tail);
  fields.add("dstate", display_state);
  fields.add("geometry", geometry);
  fields.add("modelError", model_error);
}

void SelfTestPointRecord::describe(Fields& fields) {
  describe_artifact_header(fields, "point");
  fields.add("dir", direction);
  fields.add("attempt", attempt);
  fields.computed("index", emit.point_index);
  fields.add("emit", emit);
  fields.add("land", land);
  fields.add("derive", derive);
}

void SelfTestRelaunchRecord::describe(Fields& fields) {
  describe_artifact_header(fields, "relaunch");
  fields.computed("reason", "no_landings");
  fields.add("fromDisplayId", from_display_id);
  fields.add("toDisplayId", to_display_id);
  fields.add("dir", direction);
  fields.add("planPoints", plan_points);
  fields.add("atMs", at_ms);
}

void SelfTestSessionEndRecord::describe(Fields& fields) {
  describe_artifact_header(fields, "sessionEnd");
  fields.add("degraded", degraded);
  fields.add("flags", flags);
  fields.add("terminalError", terminal_error);
  fields.add("cancelled", cancelled);
  fields.add("routeUnavailable", route_unavailable);
  fields.add("endDstate", display_state);
  fields.add("finishedAt", finished_at);
}

size_t SelfTestPass::landed() const {
  return std::ranges::count_if(points, [](const auto& point) { return point.land.has_value(); });
}

}  // namespace murel
