#include "app/runtime_engine/engine_handle.h"

#include <future>

#include "tests/runtime_engine/scenario.h"
#include "tests/support/basics/captured_log.h"
#include "tests/support/basics/recorded_events.h"

namespace murel::test {
namespace {

namespace command = engine::command;
using testing::ElementsAre;

struct EngineHandleTest : testing::Test {
  void start_with(const std::string& mappings) {
    must(handle.start());
    const Json profile = profile_of(mappings);
    send(command::Load{must(engine::load_payload_from_json(profile)), profile});
  }
  void send(engine::EngineCommand message) { must(handle.send_command(std::move(message))); }
  void key(const std::string& name, bool down) {
    send(command::Key{name, engine::InputSource::keyboard, down});
  }
  TouchReport next_touch() { return touches.pop(patience()).value(); }

  TempFolder folder;
  RecordedEvents events;
  RuntimePerfLog perf_log{folder.path()};
  Queue<TouchReport> touches;
  // Runs on the engine thread when it is given a cursor position.
  std::function<void()> at_cursor = [] {};
  EngineHandle handle{events,
                      folder.path(),
                      perf_log,
                      {.touch = [this](const TouchReport& report) { touches.push(report); },
                       .cursor = [this](double, double) { at_cursor(); }}};
};

TEST_F(EngineHandleTest, MotionIsSummedWhileTheEngineIsBusy) {
  std::promise<void> go_on;
  at_cursor = [&] { go_on.get_future().wait(); };
  EXPECT_FALSE(handle.push_motion(1, 1));
  handle.set_io_log(true);
  start_with("");
  send(command::CursorPos{});
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(handle.push_motion(3, INT64_MIN));
  }
  go_on.set_value();

  ASSERT_TRUE(eventually([&] { return handle.open_trace_path().has_value(); }));
  const Path trace = handle.open_trace_path().value();
  std::vector<std::string> motion;
  ASSERT_TRUE(eventually([&] {
    for (const Json& line : read_json_lines(trace)) {
      if (line["kind"] == "motion") {
        motion.push_back(line["dx"].dump() + " " + line["dy"].dump());
      }
    }
    return !motion.empty();
  }));
  EXPECT_THAT(motion, ElementsAre("30.0 " + Json(-0x1p63).dump()));
  handle.stop_and_join();
  EXPECT_EQ(handle.open_trace_path(), std::nullopt);
}

TEST_F(EngineHandleTest, DetachingReleasesEverythingAndRefusesMotionUntilTheNextStart) {
  start_with(tap() + aiming());
  key("A", true);
  EXPECT_TRUE(next_touch().tip);

  handle.detach_input();
  EXPECT_FALSE(next_touch().tip);
  EXPECT_FALSE(handle.push_motion(1, 1));

  must(handle.start());
  key("Q", true);
  key("Q", false);
  EXPECT_TRUE(handle.push_motion(1, 1));
  EXPECT_EQ(next_touch().x, 16384);
  key("Q", true);
  key("Q", false);
  events.next("murel://engine-aiming", [](const Json& on) { return on == false; });
  EXPECT_EQ(handle.take_cursor_hint(), engine::kScreenMiddle);
  EXPECT_EQ(handle.take_cursor_hint(), std::nullopt);
}

// Of a hung page, what it passes on once it answers, before it hears that it was let go.
TEST_F(EngineHandleTest, AHungPageTouchesNothingUntilItStartsTheEngineAgain) {
  start_with(tap());
  key("A", true);
  EXPECT_TRUE(next_touch().tip);

  handle.detach_input_of_hung_page();
  EXPECT_FALSE(next_touch().tip);
  key("A", true);
  send(command::CursorTap{engine::CursorTapKind::down, {50, 50}});
  send(command::CursorTap{engine::CursorTapKind::move, {60, 50}});
  send(command::Wheel{1});
  key("A", false);
  send(command::CursorTap{engine::CursorTapKind::up, {}});
  EXPECT_FALSE(handle.push_motion(1, 1));

  must(handle.start());
  key("A", true);
  key("A", false);
  handle.stop_and_join();
  std::vector<bool> tips;
  while (const std::optional<TouchReport> touch = touches.try_pop()) {
    tips.push_back(touch->tip);
  }
  EXPECT_THAT(tips, ElementsAre(true, false));
}

// The page presses on while the shell lets go in its place.
TEST_F(EngineHandleTest, NoPressOfAHungPageLandsBehindItsRelease) {
  start_with(tap());
  Queue<bool> handled;
  at_cursor = [&] { handled.push(true); };
  Thread presser = Thread::start_essential("presser", [&] {
    while (!this_thread::stop_requested()) {
      (void)handle.send_command(command::Key{"A", engine::InputSource::keyboard, true});
    }
  });
  for (int round = 0; round < 1000; ++round) {
    must(handle.start());
    while (!next_touch().tip) {
    }
    handle.detach_input_of_hung_page();
    send(command::CursorPos{});
    ASSERT_TRUE(handled.pop(patience()));
    std::optional<TouchReport> last;
    while (const std::optional<TouchReport> touch = touches.try_pop()) {
      last = touch;
    }
    ASSERT_TRUE(last.has_value());
    ASSERT_FALSE(last->tip) << "round " << round;
  }
  // Before the queue that the engine thread tells goes.
  presser.stop_and_join();
  handle.stop_and_join();
}

TEST_F(EngineHandleTest, AThreadThatFailsLiftsItsFingersAndCanBeStartedAgain) {
  at_cursor = [] { throw std::runtime_error("a fault"); };
  start_with(tap());
  key("A", true);
  send(command::CursorPos{});
  EXPECT_TRUE(next_touch().tip);
  EXPECT_FALSE(next_touch().tip);
  ASSERT_TRUE(eventually([&] { return !handle.send_command(command::Wheel{1}); }));
  EXPECT_EQ(error_of(handle.send_command(command::Wheel{1})), "engine_thread_gone");
  EXPECT_FALSE(handle.push_motion(1, 1));

  start_with(tap());
  key("A", true);
  EXPECT_TRUE(next_touch().tip);
}

TEST_F(EngineHandleTest, MacrosThatNeverWaitDoNotKeepItFromItsInput) {
  const auto presses = [](std::string_view own, std::string_view other) {
    return macro(
        fmt::format("'shortcut':['{}'],'keyDownCommands':[['TapCommand'],['ShortcutCommand',[],0,['"
                    "{}'],'Down']]",
                    own, other));
  };
  start_with(presses("M", "N") + presses("N", "M") + aiming());
  key("M", true);
  next_touch();
  touches.close();
  key("Q", true);
  key("Q", false);
  EXPECT_EQ(events.next("murel://engine-aiming").payload, true);
}

TEST_F(EngineHandleTest, OfAFloodOfReportsThePageGetsTheLast) {
  std::string levels;
  for (int i = 0; i < 20'000; ++i) {
    levels += "{'commandType':'RecoilCommand','level':0},";
  }
  start_with(recoil() +
             macro("'keyDownCommands':[" + levels + "{'commandType':'RecoilCommand','level':1}]"));
  key("M", true);
  events.next("murel://engine-recoil", [](const Json& state) { return state["index"] == 1; });
  EXPECT_LT(events.payloads("murel://engine-recoil").size(), 10'000);
}

TEST_F(EngineHandleTest, ATraceThatCannotStartIsTriedAgain) {
  const CapturedLog log;
  const Path obstacle = folder.write("io-trace", "a file in the folder's place");
  handle.set_io_log(true);
  start_with(tap());
  EXPECT_TRUE(eventually([&] {
    return log.text().find("io-trace: could not start log: create io-trace dir: ") !=
           std::string::npos;
  }));
  must(remove_file(obstacle));
  EXPECT_TRUE(eventually([&] { return handle.open_trace_path().has_value(); }));
  handle.stop_and_join();
}

}  // namespace
}  // namespace murel::test
