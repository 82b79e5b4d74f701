#include <gmock/gmock.h>

#include "app/capture/mapping_native_capture.h"
#include "app/capture/native_capture_probe.h"
#include "base/text.h"
#include "tests/support/basics/captured_log.h"
#include "tests/support/basics/recorded_events.h"
#include "tests/support/mouse/aiming_engine.h"
#include "tests/support/mouse/any_window.h"
#include "tests/support/mouse/simulated_pointer.h"

namespace murel::test {
namespace {

using State = SimulatedPointer::State;
using testing::ElementsAre;

const ScreenRect kWholeWindow = State{}.window;
constexpr ClipRect kClip{100, 50, 200, 100};
constexpr ScreenRect kClipOnScreen{1100, 550, 1300, 650};

struct MouseTest : testing::Test {
  void await_registration() {
    ASSERT_TRUE(eventually([&] { return pointer.state().receiver != nullptr; }));
  }
  void expect_mouse_free() {
    EXPECT_EQ(pointer.state().clip, std::nullopt);
    EXPECT_EQ(pointer.state().receiver, nullptr);
  }

  CapturedLog log;
  SimulatedPointer pointer;
  AnyWindow windows{SimulatedPointer::kWindow};
  RecordedEvents events;
};

struct Capture : MouseTest {
  void confine() { must(capture.start({"state1", kClip, 1000})); }
  void read_raw(bool motion_to_webview = false) {
    must(capture.start({"state2", kClip, 1000, motion_to_webview}));
    await_registration();
  }

  AimingEngine engine{events};
  NativeCapture capture{pointer, windows, events, engine.handle()};
};

TEST_F(Capture, EveryRelativeCountReachesTheEngine) {
  read_raw();
  for (int i = 0; i < 1000; ++i) {
    pointer.send({.absolute = true, .dx = 30'000, .dy = 30'000});
    pointer.send({});
    pointer.send({.dx = 3, .dy = i % 2 == 0 ? -2 : 1});
  }
  EXPECT_TRUE(eventually([&] { return engine.motion() == ScreenPoint{3000, -500}; }));
  capture.stop();
  const SampleCounts counts = capture.status().samples;
  EXPECT_THAT((std::array{counts.total, counts.relative, counts.absolute}),
              ElementsAre(3000, 1000, 1000));
  EXPECT_THAT(events.payloads("murel://mapping-native-motion"), testing::IsEmpty());
}

TEST_F(Capture, MotionGoesToThePageWhenItAsksOrTheEngineDoesNotTakeIt) {
  const auto next_batch = [&](int32_t dx) {
    pointer.send({.dx = dx});
    return events.next("murel://mapping-native-motion").payload.dump();
  };
  read_raw(true);
  EXPECT_THAT(next_batch(5), testing::StartsWith(R"({"seq":1,"dx":5,"dy":0,"samples":)"));
  read_raw();
  engine.handle().detach_input();
  pointer.send({.dx = -7});
  events.next("murel://mapping-native-motion", [](const Json& batch) { return batch["dx"] == -7; });
  EXPECT_EQ(engine.motion(), ScreenPoint{});
  EXPECT_EQ(capture.status().raw_generation, 1);
}

TEST_F(Capture, ButtonsAndWheelStepsGoToThePage) {
  read_raw();
  pointer.send({.button_flags = 0x0003});
  pointer.send({.absolute = true, .button_flags = 0x0014});
  pointer.send({.button_flags = 0x0240});
  pointer.send({.button_flags = 0x0800, .wheel_delta = 120});
  for (const int16_t delta : std::array<int16_t, 3>{0, -120, 60}) {
    pointer.send({.button_flags = 0x0400, .wheel_delta = delta});
  }
  EXPECT_EQ(events.next("murel://mapping-native-wheel").payload["deltaY"], 100.0);
  EXPECT_EQ(events.next("murel://mapping-native-wheel").payload["deltaY"], -50.0);
  std::vector<std::string> edges;
  for (const Json& edge : events.payloads("murel://mapping-native-button")) {
    edges.push_back(fmt::format("{} {}", edge["type"].text(), edge["button"].dump()));
  }
  EXPECT_THAT(edges, ElementsAre("down 0", "up 0", "down 2", "down 1", "down 3", "up 4"));
}

TEST_F(Capture, TheClipFollowsTheWindowAndIsRestoredOnlyInTheForeground) {
  const auto clip_becomes = [&](ScreenRect rect) {
    return eventually([&] { return pointer.state().clip == rect; });
  };
  confine();
  EXPECT_EQ(pointer.state().clip, kClipOnScreen);
  pointer.change([](State& state) { state.clip.reset(); });
  EXPECT_TRUE(clip_becomes(kClipOnScreen));
  pointer.change([](State& state) { state.window = {0, 0, 400, 300}; });
  EXPECT_TRUE(clip_becomes({100, 50, 300, 150}));
  EXPECT_EQ(capture.status().confinement.reclips, 1);

  pointer.change([](State& state) { state = {.foreground = 0}; });
  EXPECT_TRUE(eventually([&] { return capture.status().confinement.expected == kClipOnScreen; }));
  EXPECT_EQ(pointer.state().clip, std::nullopt);
}

TEST_F(Capture, SwitchingModesMovesTheCursorAndTheRegistration) {
  read_raw();
  EXPECT_EQ(pointer.state().clip, kWholeWindow);
  pointer.move_to({1019, 600});
  EXPECT_TRUE(eventually([&] { return pointer.position() == ScreenPoint{1200, 650}; }));

  confine();
  EXPECT_EQ(pointer.position(), (ScreenPoint{1200, 600}));
  EXPECT_EQ(pointer.state().receiver, nullptr);
  EXPECT_EQ(to_json(capture.status()).dump(),
            R"({"active":true,"mode":"state1","wmInputTotal":0,"relSamples":0,)"
            R"("absSamplesDropped":0,"flushEmits":0,"emitErrors":0,"warps":1,"reclips":0,)"
            R"("clipExpected":[1100,550,1300,650],"clipActual":[1100,550,1300,650],"rawGen":0,)"
            R"("rawRegOwnerGen":0,"detachedRawWorkers":0,"lastUnregister":"worker-exit gen=1",)"
            R"("lastForceRelease":""})");

  read_raw();
  const Json profile = json(R"({"config":{"scenes":[{"mappings":[{"mappingType":"Aiming"},
      {"mappingType":"Macro","shortcuts":[["Q"]],"keyDownCommands":[["AimingModeCommand"],
       {"commandType":"AimingModeCommand","aimingType":"Off","position":[10,200]},["TapCommand"]]}
      ]}]}})");
  must(engine.handle().send_command(
      engine::command::Load{must(engine::load_payload_from_json(profile)), {}}));
  engine.toggle_aiming();
  events.next("murel://engine-touch-active");
  confine();
  EXPECT_EQ(pointer.position(), (ScreenPoint{1120, 649}));
}

TEST_F(Capture, AForcedReleaseFreesTheMouseAtOnceAndTheNextStopReaps) {
  read_raw();
  // The worker's window has not yet handled the close that the release posts it.
  pointer.change([](State& state) { state.closing_held = true; });
  capture.force_release("window-destroyed");
  expect_mouse_free();
  const NativeCaptureStatus released = capture.status();
  EXPECT_EQ(released.mode, CaptureMode::off);
  EXPECT_EQ(released.detached_workers, 1);
  EXPECT_EQ(released.last_unregister, "force-release gen=1");
  EXPECT_EQ(released.last_force_release, "window-destroyed");

  pointer.change([](State& state) { state.closing_held = false; });
  capture.stop();
  EXPECT_EQ(capture.status().detached_workers, 0);
  EXPECT_THAT(log.text(), testing::HasSubstr("unregister skipped (not owner) gen=1"));
}

// Without raw motion, the player would aim with nothing: the start says why.
TEST_F(Capture, ARefusedRegistrationFailsTheStart) {
  pointer.change([](State& state) { state.refuses_registration = true; });
  EXPECT_EQ(error_of(capture.start({"state2", {}, 20})),
            "native_capture_rawinput_thread_failed: register_raw_input_failed: refused");
  EXPECT_THAT(log.text(), testing::HasSubstr("register_raw_input_failed: refused"));
  EXPECT_EQ(capture.status().registration_owner, 0);
}

TEST_F(Capture, NoRaceOfStartsAndStopsLeavesTheMouseCaptured) {
  NativeProbe probe(pointer, windows, events);
  for (int i = 0; i < 50; ++i) {
    must(capture.start({"state2", {}, 1000}));
    i % 2 == 0 ? capture.stop() : capture.force_release("window-destroyed");
    expect_mouse_free();
    must(probe.start({"state2", {}, 100}));
    i % 2 == 0 ? void(probe.stop()) : probe.force_release();
    expect_mouse_free();
  }
}

struct Probe : MouseTest {
  NativeProbe probe{pointer, windows, events};
};

TEST_F(Probe, SendsEverySampleToItsPageUnlessItOnlyCounts) {
  must(probe.start({"state2", {}, 200}));
  await_registration();
  pointer.send({.button_flags = 1});
  const Event still = events.next("murel://native-probe-motion");
  EXPECT_EQ(still.window, "native-probe");
  EXPECT_THAT(still.payload.dump(),
              testing::StartsWith(R"({"seq":1,"dx":0,"dy":0,"samples":1,"emitTsMs":)"));
  EXPECT_GT(probe.stats().achieved_hz, 0);

  must(probe.start({"state2", {}, 200, true}));
  await_registration();
  pointer.send({.dx = 4});
  EXPECT_TRUE(eventually([&] { return probe.stats().samples.relative == 1; }));
  const uint64_t ticks = probe.stats().flush_ticks;
  EXPECT_TRUE(eventually([&] { return probe.stats().flush_ticks > ticks + 1; }));
  const NativeProbeStats stopped = probe.stop();
  EXPECT_EQ(stopped.emits.count, 0);
  EXPECT_EQ(stopped.achieved_hz, 0);
  EXPECT_EQ(stopped.window, SimulatedPointer::kWindow);
  EXPECT_EQ(events.all().size(), 1);
}

TEST_F(Probe, TellsItsPageWhereTheCapturedMouseWasClicked) {
  must(probe.start({"state2", {}, 200, true}));
  await_registration();
  pointer.change([](State& state) { state.position = {1130, 540}; });
  pointer.send({.button_flags = RawMouseSample::down_flag(0)});
  pointer.send({.button_flags = RawMouseSample::down_flag(1) | RawMouseSample::up_flag(1)});
  pointer.send({.button_flags = RawMouseSample::up_flag(0)});

  const Event click = events.next("murel://native-probe-click");
  EXPECT_EQ(click.window, "native-probe");
  EXPECT_EQ(click.payload, Json::object({{"x", 130}, {"y", 40}}));
  probe.stop();
  EXPECT_EQ(events.payloads("murel://native-probe-click").size(), 1);
}

TEST_F(Probe, BadArgumentsLeaveARunAlone) {
  must(probe.start({"state1", kClip, 0}));
  EXPECT_EQ(error_of(probe.start({"state1", {}, 30})), "probe_state1_needs_clip");
  EXPECT_EQ(error_of(probe.start({"off", kClip, 30})), "probe_bad_mode: off");
  EXPECT_EQ(probe.stats().confinement.actual, kClipOnScreen);
  EXPECT_EQ(pointer.state().receiver, nullptr);
}

}  // namespace
}  // namespace murel::test
