#include <set>

#include "tests/runtime_engine/scenario.h"
#include "tests/support/basics/basics.h"

namespace murel::test {
namespace {

// Holds a finger at x, 0 from the press to the release.
std::string on(std::string_view shortcut, int x) {
  return tap(fmt::format("'shortcut':[{}],'position':[{},0]", shortcut, x / 10));
}

TEST(Shortcuts, ModifiersAndPairs) {
  const std::string shifted = on("'A'", 100) + on("'A','SHIFT'", 200) + on("'SHIFT'", 300);
  const std::string pair = on("'A'", 100) + on("'D','A',true", 200);
  const std::string two_modifiers =
      on("'A','SHIFT'", 100) + on("'A','ALT'", 200) + on("'B','SHIFT'", 300) + on("'B'", 400) +
      on("'BUTTON_BACK','SHIFT'", 500) + on("'BUTTON_BACK','ALT'", 600);
  expect_scenarios({
      {"one edge reaches every mapping in order", on("'A'", 100) + on("'A'", 200), "+A +A 5 -A",
       "0 down0 100,0; 0 down1 200,0; 5 up0; 5 up1"},
      {"only `shortcuts` binds", tap("'shortcuts':[]"), "A", ""},
      {"a combination replaces the key alone", shifted, "+SHIFT +A 5 -A 5 -SHIFT +A",
       "0 down0 300,0; 0 down1 200,0; 5 up1; 10 up0; 10 down0 100,0"},
      {"the modifier's release ends it", shifted, "+SHIFT +A 5 -SHIFT 5 -A",
       "0 down0 300,0; 0 down1 200,0; 5 up0; 5 up1"},
      {"the last modifier decides", two_modifiers, "+SHIFT +ALT +A +B",
       "0 down0 200,0; 0 down1 400,0"},
      {"a button takes every modifier", two_modifiers, "+SHIFT +ALT +BUTTON_BACK",
       "0 down0 500,0; 0 down1 600,0"},
      {"a pair, in either order", pair, "+A 40 +D 60 -A -D 100 +D +A 100",
       "75 down0 200,0; 100 up0; 275 down0 200,0"},
      {"a partner that comes too late", pair, "+A 80 +D 100", "75 down0 100,0"},
      {"half of a pair, tapped quickly", pair, "+A 30 -A 100", "30 down0 100,0; 30 up0"},
      {"each wheel step prolongs the quiet time", on("'BUTTON_SCROLL_DOWN'", 100),
       "wheel:0 150 wheel:1 150 wheel:1 200 wheel:1",
       "0 down0 100,0; 0 up0; 500 down0 100,0; 500 up0"},
  });
}

TEST(Shortcuts, TriggerTypes) {
  const auto held = [](std::string_view type) {
    return swipe(
        fmt::format("'mode':'SwipeThenHold','duration':0,'shortcut':['S','',false,'{}']", type));
  };
  expect_scenarios({
      {"Short replays a brief press", held("Short"), "+S 120 -S 380 +S 300 -S 999",
       "120 down0 400,500; 240 up0"},
      {"Long waits", held("Long"), "+S 250 -S 250 +S 1000 -S", "800 down0 400,500; 1500 up0"},
      {"Long still releases after a macro pressed its key again",
       held("Long") + macro("'keyDownCommands':[['ShortcutCommand',[],0,['S']]]"),
       "+S 400 M 100 -S 999", "300 down0 400,500; 430 up0"},
      {"a release of everything forgets the press", held("Long"), "+S 100 release:all 999 -S", ""},
      {"a tap has no trigger", tap("'shortcut':['A','',false,'Long']"), "+A", "0 down0 100,200"},
  });
}

TEST(Releases, EachScopeLiftsItsOwn) {
  const std::string both = on("'A'", 100) + on("'BUTTON_BACK'", 200);
  expect_scenarios({
      {"keyboard", both, "+A +BUTTON_BACK 5 release:keyboard",
       "0 down0 100,0; 0 down1 200,0; 5 up0"},
      {"mouse", both, "+A +BUTTON_BACK 5 release:mouse", "0 down0 100,0; 0 down1 200,0; 5 up1"},
      {"all, after which the key's own release is nothing", both, "+A 5 release:all 5 -A +A",
       "0 down0 100,0; 5 up0; 10 down0 100,0"},
      {"a re-press", both, "+BUTTON_BACK +A 5 release:repress 5 -A",
       "0 down0 200,0; 0 down1 100,0; 5 up1; 5 up0; 5 down0 200,0; 5 down1 100,0; 10 up1"},
  });
}

TEST(Releases, ACursorTapOutlastsTheReleaseOfOneSourceButNotALoad) {
  Player player(profile_of(tap()));
  player.engine().cursor_tap_down({30, 40});
  player.engine().cursor_tap_move({35, 40});
  player.play("release:mouse +A 5").load(profile_of(tap()));
  EXPECT_EQ(player.play("-A").take_seen().touches,
            "0 down0 300,400; 0 move0 350,400; 0 down1 100,200; 5 up1; 5 up0");
}

TEST(Loading, ChoosesTheSceneAndTruncatesToPixels) {
  Json profile = profile_of_scenes(
      {scene_of("first", tap()), scene_of("second", tap("'position':[41,50.09]"))});
  const auto touched = [&] { return Player(profile).play("+A").take_seen().touches; };

  profile.set("activeSceneId", "unknown");
  EXPECT_EQ(touched(), "0 down0 100,200");
  profile.set("activeSceneId", "second");
  profile.set("deviceWidth", 2400);
  EXPECT_EQ(touched(), "0 down0 984,500");
  profile.erase("deviceWidth");
  profile.set("deviceHeight", nullptr);
  EXPECT_EQ(touched(), "0 down0 442,961");
  for (const double width : {0, -5}) {
    profile.set("deviceWidth", width);
    EXPECT_EQ(touched(), "");
  }
}

TEST(Loading, LeavesOutWhatItCannotRead) {
  const std::string unreadable = "'text',7," + tap("'mappingType':'tap'") + tap("'id':null") +
                                 tap("'mode':'Double'") + tap("'position':[1,2,3]");
  const std::string_view taps = "'keyDownCommands':[['TapCommand',[1,1],1]]";
  expect_scenarios({
      {"mappings", unreadable + on("'A'", 900), "+A", "0 down0 900,0"},
      {"a recoil with a fraction", aiming() + recoil("'levels':[1.5]"), "Q L +F", ""},
      {"a macro's commands, even for a field that they do not use",
       macro("'keyDownCommands':[42,{'commandType':'TapCommand','level':1.5},['Other'],"
             "['TapCommand',[1,1],1]]"),
       "M 9", "0 down0 10,10; 1 up0"},
      {"a macro's loop settings, but not its lists",
       macro(fmt::format("'states':[{{'loopType':'Repeat',{}}}]", taps)), "M 9",
       "0 down0 10,10; 1 up0"},
      {"all of a macro's keys for one", macro(fmt::format("'resetShortcut':5,{}", taps)), "M", ""},
  });
}

// A mistake in it would be skipped without a word.
TEST(Loading, TheExampleProfileIsReadWholeAndHasEveryKind) {
  const engine::EngineLoadPayload example = must(engine::load_payload_from_json(
      json(must(read_file(source_file("resources/example-profile.json"))))));
  std::set<size_t> kinds;
  for (const Json& raw : example.config.scenes.at(0).mappings) {
    kinds.insert(engine::mapping_from_json(raw).value().index());
  }
  EXPECT_EQ(kinds.size(), std::variant_size_v<engine::Mapping>);
}

}  // namespace
}  // namespace murel::test
