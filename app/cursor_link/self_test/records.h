// The evidence of a self-test sweep, as its artifact file holds it: one record a line. What is
// absent is written as null, never left out.
#pragma once

#include "app/cursor_link/raw_test/raw_test.h"

namespace murel {

inline constexpr uint32_t kSelfTestSchemaVersion = 1;
inline constexpr std::string_view kGeometryModelVersion = "closed-form-v2";
inline constexpr uint32_t kVerdictAlgorithmVersion = 2;
inline constexpr std::string_view kSelfTestProtocol = "self_test_v2";

using SelfTestDirection = RawTestOrientation;

// A size or a position.
struct PlanePoint {
  double x = 0;
  double y = 0;

  PlanePoint swapped() const { return {y, x}; }
};

template <>
struct JsonCodec<PlanePoint> {
  static Json write(PlanePoint point) { return Json::array({point.x, point.y}); }
};

struct ReadyInfo {
  static ReadyInfo from_report(RawTestGeometry report, int32_t requested_display_id,
                               uint64_t at_ms);

  std::string raw;
  CaptureGeometry capture;
  int32_t requested_display_id = 0;
  uint32_t ready_seq = 0;
  uint64_t at_ms = 0;
  bool legacy = false;

  void describe(Fields& fields);
};

enum class GeometryKind { dex, mirror, internal, internal_override };
constexpr auto enum_names(GeometryKind) {
  return names("dex", "mirror", "internal", "internal_override");
}

// The content is fitted into the display, and the display into the panel that touches span.
struct GeometryModel {
  GeometryKind kind = GeometryKind::internal;
  PlanePoint panel;
  PlanePoint display;
  PlanePoint content;
  uint16_t rotation = 0;

  void describe(Fields& fields);
};

struct LandInfo {
  ObservedTouch touch;
  // It came after its point's time was up.
  bool late = false;
  uint64_t at_ms = 0;

  void describe(Fields& fields);
};

struct BoxRect {
  PlanePoint origin;
  PlanePoint size;

  void describe(Fields& fields);
};

enum class ExpectationKind { hit, miss, capture_mismatch, unobserved };
constexpr auto enum_names(ExpectationKind) {
  return names("expectHit", "expectMiss", "captureMismatch", "unobserved");
}

// In the capture surface's pixels.
struct Expectation {
  ExpectationKind kind = ExpectationKind::miss;
  PlanePoint position;
  BoxRect box;

  void describe(Fields& fields);
};

struct DeriveInfo {
  Expectation expectation;
  std::optional<double> error_x;
  std::optional<double> error_y;
  bool ok = false;

  void describe(Fields& fields);
};

struct PristineInfo {
  static void describe(Fields& fields);
};

struct SelfTestSessionRecord {
  std::string session_id;
  std::string started_at;
  Json device;
  Json display_state;

  void describe(Fields& fields);
};

// Written as "ready" before the taps, and as "geom" once the tail is known.
struct SelfTestDirectionRecord {
  SelfTestDirection direction = SelfTestDirection::portrait;
  uint32_t attempt = 0;
  ReadyInfo ready;
  std::optional<ReadyInfo> tail;
  Json display_state;
  std::optional<GeometryModel> geometry;
  std::optional<std::string> model_error;

  void describe(Fields& fields);
};

struct SelfTestPointRecord {
  SelfTestDirection direction = SelfTestDirection::portrait;
  uint32_t attempt = 0;
  EmitInfo emit;
  std::optional<LandInfo> land;
  DeriveInfo derive;

  void describe(Fields& fields);
};

struct SelfTestRelaunchRecord {
  int32_t from_display_id = 0;
  int32_t to_display_id = 0;
  SelfTestDirection direction = SelfTestDirection::portrait;
  uint64_t plan_points = 0;
  uint64_t at_ms = 0;

  void describe(Fields& fields);
};

struct SelfTestSessionEndRecord {
  std::vector<std::string> degraded;
  std::vector<std::string> flags;
  std::optional<std::string> terminal_error;
  bool cancelled = false;
  bool route_unavailable = false;
  Json display_state;
  std::string finished_at;

  void describe(Fields& fields);
};

// One direction, probed once.
struct SelfTestPass {
  SelfTestDirectionRecord record;
  std::vector<SelfTestPointRecord> points;

  size_t landed() const;
};

struct SelfTestEvidence {
  SelfTestSessionRecord start;
  std::vector<SelfTestPass> passes;
  SelfTestSessionEndRecord end;
};

// The four keys with which every record begins.
void describe_artifact_header(Fields& fields, std::string_view kind);

}  // namespace murel
