#include <gmock/gmock.h>

#include "app/cursor_link/self_test/geometry.h"
#include "app/cursor_link/self_test/verdict.h"
#include "tests/support/basics/basics.h"

namespace murel::test {
namespace {

using testing::ElementsAre;

constexpr std::string_view kInternal =
    R"({"defaultDisplay":{},"topologyKind":"internal","effectiveSizeTrust":"trusted",)"
    R"("nativeWidth":1080,"nativeHeight":2400})";
constexpr std::string_view kDesktop =
    R"({"defaultDisplay":null,"topologyKind":"desktop","targetDisplayId":7,"externalDisplays":)"
    R"([{"displayId":2,"physicalWidth":2560,"physicalHeight":1080,"logicalWidth":1920,)"
    R"("logicalHeight":1080}]})";

Json with(std::string_view base, std::string_view changes) {
  Json state = json(base);
  const Json members = json(changes);
  for (const auto& [key, value] : members.members()) {
    state.set(key, value);
  }
  return state;
}

SelfTestDirectionRecord record_of(const Json& display_state, CaptureGeometry capture) {
  return {.ready = {.capture = capture},
          .display_state = display_state,
          .geometry = must(self_test_geometry_model(display_state, capture))};
}

std::string expectation(const SelfTestDirectionRecord& record, PlanePoint percent) {
  return to_json(self_test_derive_expectation(record, percent)).dump();
}

// One point that landed where it should.
SelfTestPass clean_pass(SelfTestDirection direction, uint16_t rotation) {
  const CaptureGeometry capture =
      rotation == 0 ? CaptureGeometry{1080, 2400, 0} : CaptureGeometry{2400, 1080, rotation};
  SelfTestPass pass{record_of(json(kInternal), capture),
                    {{.land = LandInfo(), .derive = {{ExpectationKind::hit}, 0, 0, true}}}};
  pass.record.direction = direction;
  return pass;
}

SelfTestEvidence clean_evidence() {
  return {.passes = {clean_pass(SelfTestDirection::portrait, 0),
                     clean_pass(SelfTestDirection::landscape, 90),
                     clean_pass(SelfTestDirection::reverse_landscape, 270)}};
}

TEST(GeometryModel, IsBuiltOnlyFromFiguresThatCanBeTrusted) {
  const std::pair<Json, const char*> cases[] = {
      {with(kInternal, R"({"nativeWidth":2400,"nativeHeight":1090})"),
       R"({"kind":"internal","p":[1090.0,2400.0],"d":[1080.0,2400.0],"l":[1080.0,2400.0],"rot":90})"},
      {with(kInternal,
            R"({"nativeWidth":1920,"nativeHeight":1080,"topologyKind":"internal_override"})"),
       R"({"kind":"internal_override","p":[1920.0,1080.0],"d":[1080.0,2400.0],"l":[1080.0,2400.0],"rot":90})"},
      {json(kDesktop),
       R"({"kind":"dex","p":[2560.0,1080.0],"d":[1920.0,1080.0],"l":[1920.0,1080.0],"rot":0})"},
      {json("[]"), "display_params_untrusted"},
      {with(kInternal, R"({"nativeWidth":"1080"})"), "display_params_untrusted"},
      {with(kInternal, R"({"effectiveSizeTrust":"guessed"})"), "display_params_untrusted"},
      {with(kDesktop, R"({"topologyKind":"mirror"})"), "display_params_untrusted"},
      {with(kDesktop, R"({"topologyKind":"external_unknown"})"), "topology_ambiguous"},
      {with(kDesktop, R"({"externalDisplays":[{"displayId":2},{"displayId":3}]})"),
       "topology_ambiguous"}};
  for (const auto& [display_state, expected] : cases) {
    const Result<GeometryModel> model = self_test_geometry_model(display_state, {2400, 1080, 90});
    EXPECT_EQ(model ? to_json(*model).dump() : model.error(), expected) << display_state;
  }
}

TEST(Expectation, FollowsTheLetterboxTheWindowAndTheCaptureSize) {
  SelfTestDirectionRecord record = record_of(json(kDesktop), {1920, 1080});
  EXPECT_EQ(expectation(record, {12.5, 100}),
            R"({"expect":"expectHit","x":0.0,"y":1080.0,)"
            R"("box_rect":{"x":0.0,"y":0.0,"w":1920.0,"h":1080.0}})");
  EXPECT_EQ(expectation(record, {12.4, 50}), R"({"expect":"expectMiss"})");

  record.ready.capture.window_bounds = {0, 0, 960, 540};
  record.ready.capture.degraded = {"not_fullscreen"};
  EXPECT_EQ(self_test_derive_expectation(record, {50, 50}).kind, ExpectationKind::hit);
  EXPECT_EQ(expectation(record, {50, 75}), R"({"expect":"unobserved","x":960.0,"y":810.0})");

  record.ready.capture.width = 1922;
  EXPECT_EQ(expectation(record, {50, 50}),
            R"({"expect":"captureMismatch","box_w":1920.0,"box_h":1080.0})");
  EXPECT_EQ(expectation({}, {50, 50}), R"({"expect":"captureMismatch","box_w":0.0,"box_h":0.0})");
}

TEST(Expectation, AllowsEightPixelsOrMoreOnALargeBox) {
  const Expectation expected{ExpectationKind::hit, {100, 100}, {.size = {400, 2000}}};
  const auto is_ok = [&](double x, double y) {
    return self_test_judge_point(expected, LandInfo{{.raw_x = x, .raw_y = y}}).ok;
  };
  EXPECT_TRUE(is_ok(108, 70));
  EXPECT_FALSE(is_ok(109, 100));
  EXPECT_FALSE(is_ok(100, 131));
  EXPECT_FALSE(is_ok(std::numeric_limits<double>::quiet_NaN(), 100));
}

TEST(Verdict, TwoGoodDirectionsSufficeWhenTheThirdOnlyFailedToTurn) {
  SelfTestEvidence evidence = clean_evidence();
  evidence.passes[2] = clean_pass(SelfTestDirection::reverse_landscape, 90);
  const SweepVerdict verdict = self_test_verdict(evidence);
  EXPECT_EQ(verdict.session, "identity");
  EXPECT_THAT(verdict.per_direction.at("reverseLandscape").flags,
              ElementsAre("rotation_force_failed"));
}

TEST(Verdict, APhoneThatContradictsItselfIsAProblemUnlessItsPanelIsCrosswise) {
  SelfTestEvidence evidence = clean_evidence();
  SelfTestDirectionRecord& record = evidence.passes[1].record;
  record.tail = record.ready;
  record.tail->capture.display_id = 1;
  record.display_state = with(kInternal, R"({"effectiveLogicalWidth":2400,
      "effectiveLogicalHeight":1080,
      "defaultDisplay":{"rotation":0,"metricsDebug":{"orientationConsistent":false}}})");
  SweepVerdict verdict = self_test_verdict(evidence);
  EXPECT_THAT(verdict.per_direction.at("landscape").flags,
              ElementsAre("runtime_geometry_disagrees", "capture_shifted"));
  EXPECT_THAT(verdict.flags, ElementsAre("orientation_inconsistent"));
  EXPECT_EQ(verdict.session, "problem");

  record.display_state = json(R"({"defaultDisplay":{"metricsDebug":
      {"orientationConsistent":false,"panelQuarterTurnSuspect":true}}})");
  verdict = self_test_verdict(evidence);
  EXPECT_THAT(verdict.flags, ElementsAre("panel_quarter_turn"));
  EXPECT_EQ(verdict.session, "incomplete");
}

}  // namespace
}  // namespace murel::test
