#include "tests/runtime_engine/scenario.h"

namespace murel::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Commands, each followed by a comma.
std::string touch(int percent, double duration) {
  return fmt::format("['TapCommand',[{0},{0}],{1}],", percent, duration);
}
std::string key(std::string_view name, std::string_view action) {
  return fmt::format("{{'commandType':'ShortcutCommand','shortcut':['{}'],'action':'{}'}},", name,
                     action);
}
std::string delay(double millis) {
  return fmt::format("{{'commandType':'DelayCommand','delay':{}}},", millis);
}
const std::string kReset = "['ResetCommand'],";
const std::string kAimOn = "['AimingModeCommand'],";

struct State {
  std::string down{};
  std::string loop{};
  std::string up{};
  std::string_view loop_type = "Hold";
  double interval = 0;
};

std::string macro_of(const std::vector<State>& states, std::string_view key_name = "M") {
  std::string text;
  for (const State& state : states) {
    // The null after each last comma is a command that does nothing.
    text += fmt::format(
        "{}{{'keyDownCommands':[{}null],'loopCommands':[{}{}],'keyUpCommands':[{}null],"
        "'loopType':'{}','loopInterval':{}}}",
        text.empty() ? "" : ",", state.down, state.loop, state.loop.empty() ? "" : "null", state.up,
        state.loop_type, state.interval);
  }
  return macro(fmt::format("'shortcut':['{}'],'states':[{}]", key_name, text));
}

TEST(Macro, PlaysItsCommands) {
  expect_scenarios({
      {"a press during the list is ignored", macro_of({{touch(10, 50) + touch(20, 5)}}),
       "M 20 M 99", "0 down0 100,100; 50 up0; 50 down0 200,200; 55 up0"},
      {"delays are bounded", macro_of({{delay(0) + touch(10, 0) + delay(60'000) + touch(20, 0)}}),
       "M 20000", "10 down0 100,100; 10 up0; 10010 down0 200,200; 10010 up0"},
      {"a key stroke lasts 30 ms", macro_of({{key("A", "DownAndUp")}}) + tap(), "M 99",
       "0 down0 100,200; 30 up0"},
      {"a key is held from one list to the other",
       macro_of({{.down = key("A", "Down"), .up = key("A", "Up")}}) + tap(), "+M 70 -M",
       "0 down0 100,200; 70 up0"},
      {"states take turns", macro_of({{touch(10, 1)}, {touch(20, 1)}}), "M 5 M 5 M 5",
       "0 down0 100,100; 1 up0; 5 down0 200,200; 6 up0; 10 down0 100,100; 11 up0"},
      {"outside aiming the left button clicks at the cursor",
       macro_of({{key("BUTTON_PRIMARY", "DownAndUp")}}) + aiming() +
           tap("'shortcut':['BUTTON_PRIMARY']"),
       "cursor:30,40 M 50 Q M 50", "0 down0 300,400; 30 up0; 50 down0 100,200; 80 up0"},
      {"that click ends also when aiming has begun",
       macro_of({{key("BUTTON_PRIMARY", "DownAndUp")}}) + aiming(), "M Q 99",
       "0 down0 500,500; 30 up0"},
  });
}

TEST(Macro, Loops) {
  expect_scenarios({
      {"Hold finishes the iteration under way",
       macro_of({{.loop = touch(10, 50), .interval = 100}}), "+M 160 -M 999",
       "0 down0 100,100; 50 up0; 150 down0 100,100; 200 up0"},
      {"Hold does not start once the key is up", macro_of({{delay(50), touch(10, 5)}}), "M 999",
       ""},
      {"Release runs until the reset, and only once",
       macro_of({{.loop = touch(10, 5), .loop_type = "Release", .interval = 95}}),
       "M 50 M 120 R 999",
       "0 down0 100,100; 5 up0; 50 down0 100,100; 55 up0; 150 down0 100,100; 155 up0"},
      {"a loop without a wait lets time pass", macro_of({{.loop = touch(10, 0)}}), "+M 2 -M 99",
       "0 down0 100,100; 0 up0; 1 down0 100,100; 1 up0; 2 down0 100,100; 2 up0"},
      {"so do lists that release and press their own key",
       macro_of({{.down = touch(10, 0) + key("M", "Up"), .up = touch(20, 0) + key("M", "Down")}}),
       "+M 2 R 99",
       "0 down0 100,100; 0 up0; 0 down0 200,200; 0 up0; 1 down0 100,100; 1 up0; 1 down0 200,200; "
       "1 up0; 2 down0 100,100; 2 up0; 2 down0 200,200; 2 up0"},
  });
}

TEST(Macro, Stops) {
  const State second{touch(20, 1)};
  expect_scenarios({
      {"the reset lifts fingers and releases keys",
       macro_of({{key("A", "Down") + touch(30, 500) + touch(40, 1)}}) + tap(), "+M 20 R 999",
       "0 down0 100,200; 0 down1 300,300; 20 up1; 20 up0"},
      {"a release list cut short by a release of everything advances the state",
       macro_of({{.up = delay(50) + touch(10, 1)}, second}), "M 5 release:all +M 99",
       "5 down0 200,200; 6 up0"},
      {"one cut short by the reset does not", macro_of({{.up = delay(50)}, second}), "M 5 R +M 99",
       ""},
      {"nor one that resets itself", macro_of({{.up = kReset}, second}), "M +M 99", ""},
      {"nor the release of a key that was held through the reset", macro_of({{}, second}),
       "+M R -M +M 99", ""},
      {"a key that stops the macro which pressed it is still released",
       macro_of({{delay(10) + key("R", "DownAndUp")}}) + tap("'shortcut':['R']"), "M 99",
       "10 down0 100,200; 10 up0"},
      {"keys let go of in a release of everything start nothing",
       aiming() + free_look() + macro_of({{key("V", "Down")}}), "Q M 5 release:all 999", ""},
  });
}

TEST(Macro, SwitchesTheSceneAfterItsList) {
  const auto switch_to = [](std::string_view name) {
    return fmt::format("{{'commandType':'SwitchSceneCommand','sceneName':'{}'}},", name);
  };
  Player player(profile_of_scenes(
      {scene_of("foot", aiming() + tap() + macro_of({{kAimOn + switch_to("car") + touch(30, 20)}}) +
                            macro_of({{switch_to("foot")}, {switch_to("nowhere")}}, "N")),
       scene_of("car", aiming("'position':[70,70]") + macro_of({{switch_to("menu")}})),
       scene_of("menu", "")}));

  EXPECT_EQ(player.play("+A N N +M 50 -M move:1,0").take_seen().touches,
            "0 down0 100,200; 0 down1 300,300; 20 up1; 20 up0; 50 down0 700,700; 50 move0 701,700");
  EXPECT_THAT(player.play("M").take_seen().aiming, ElementsAre(false));
  EXPECT_THAT(player.phone().fingers_down(), IsEmpty());
}

TEST(Macro, EndsAimingWithTheCursorWhereItSays) {
  Player player(
      profile_of(aiming() + macro_of({{"{'commandType':'AimingModeCommand','aimingType':'Off'},"},
                                      {"{'commandType':'AimingModeCommand','aimingType':'Off',"
                                       "'position':[10,90]},"}})));
  EXPECT_THAT(player.play("Q M Q M M").take_seen().cursor,
              ElementsAre(engine::Position{50, 50}, engine::Position{10, 90}));
}

TEST(Macro, OneThatPressesItsOwnKeyEnds) {
  expect_scenarios({{"its trigger is in use", macro_of({{key("M", "DownAndUp") + touch(10, 1)}}),
                     "+M 999", "30 down0 100,100; 31 up0"}});
}

// Each of these would run for years, or overflow the stack, before the engine read its next input.
TEST(Macro, NoWebOfMacrosHangsTheEngine) {
  std::string all_press_each_other;
  std::string chain;
  for (int i = 0; i < 30; ++i) {
    all_press_each_other += macro_of({{key("M", "Down") + key("M", "Up") + key("A", "Down")}});
  }
  for (int i = 0; i < 3000; ++i) {
    chain += macro_of({{key(fmt::format("K{}", i + 1), "Down")}}, i ? fmt::format("K{}", i) : "M");
  }
  const std::string ping_pong = macro_of({{touch(10, 0) + key("N", "Down")}}) +
                                macro_of({{touch(20, 0) + key("M", "Down")}}, "N");
  for (const std::string& mappings : {all_press_each_other, chain, ping_pong}) {
    Player player(profile_of(mappings + tap("'shortcuts':[['A'],['K3000']]")));
    player.stop_recording();
    player.play("+M 100");
    EXPECT_FALSE(player.phone().fingers_down().empty() && mappings != ping_pong);
    EXPECT_THAT(player.play("release:all 100").phone().fingers_down(), IsEmpty());
  }
}

}  // namespace
}  // namespace murel::test
