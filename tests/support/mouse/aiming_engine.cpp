#include "tests/support/mouse/aiming_engine.h"

#include "tests/support/engine_player/profiles.h"

namespace murel::test {
namespace {

constexpr int32_t kCentre = 16383;

void require(const Result<>& outcome) {
  if (!outcome) {
    throw std::runtime_error(outcome.error());
  }
}

}  // namespace

AimingEngine::AimingEngine(EventSink& events)
    : handle_(events, std::nullopt, perf_log_, {.touch = [this](const TouchReport& report) {
                motion_ = ScreenPoint{static_cast<int32_t>(report.x) - kCentre,
                                      static_cast<int32_t>(report.y) - kCentre};
              }}) {
  Json profile = profile_of(
      "{'mappingType':'Aiming','shortcut':['Q'],'position':[50,50],'sensitivity':[1,1]}");
  profile.set("deviceWidth", kMaxTouchCoordinate);
  profile.set("deviceHeight", kMaxTouchCoordinate);
  require(handle_.start());
  require(handle_.send_command(
      engine::command::Load{engine::load_payload_from_json(profile).value(), {}}));
  toggle_aiming();
}

void AimingEngine::toggle_aiming() {
  for (const bool down : {true, false}) {
    require(handle_.send_command(engine::command::Key{"Q", engine::InputSource::keyboard, down}));
  }
}

}  // namespace murel::test
