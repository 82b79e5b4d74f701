#include "tests/runtime_engine/scenario.h"

namespace murel::test {
namespace {

const std::string kTwoKeys = "'shortcuts':[['A'],['B']]";
const std::string kOnLeftButton = "'shortcut':['BUTTON_PRIMARY']";

TEST(Tap, EachModeHasItsTiming) {
  const std::string held_long = "'mode':'Long','syncReleaseWhileLongPress':true";
  expect_scenarios({
      {"Sync follows the key", tap(), "+A 70 -A", "0 down0 100,200; 70 up0"},
      {"Interval repeats, and the last tap ends by itself",
       tap("'mode':'Interval','interval':100,'duration':50"), "+A 220 -A 500",
       "0 down0 100,200; 50 up0; 100 down0 100,200; 150 up0; 200 down0 100,200; 250 up0"},
      {"overlapping taps are lifted together", tap("'mode':'Interval','interval':20,'duration':30"),
       "+A 25 -A 500", "0 down0 100,200; 20 down1 100,200; 30 up0; 30 up1"},
      {"a second key does not double the repetition",
       tap("'mode':'Interval','interval':100,'duration':5," + kTwoKeys), "+A 50 +B 60 -A 500",
       "0 down0 100,200; 5 up0; 100 down0 100,200; 105 up0"},
      {"SingleOnDown ignores the release", tap("'mode':'SingleOnDown','duration':40"), "A 500",
       "0 down0 100,200; 40 up0"},
      {"Single taps after up to 300 ms, not after 301", tap("'mode':'Single','duration':40"),
       "+A 300 -A 100 +A 301 -A 100", "300 down0 100,200; 340 up0"},
      {"Long holds until the release", tap(held_long), "+A 299 -A 1 +A 1000 -A",
       "600 down0 100,200; 1300 up0"},
      {"Long taps once otherwise", tap("'mode':'Long','duration':40"), "+A 1000 -A",
       "300 down0 100,200; 340 up0"},
      {"a second press does not forget the held finger", tap(held_long + "," + kTwoKeys),
       "+A 400 +B 10 -B -A 500", "300 down0 100,200; 410 up0"},
  });
}

TEST(Tap, NoProfilePressesFasterThanAPhoneCanFollow) {
  std::string frantic;
  for (int i = 0; i < 50; ++i) {
    frantic += tap("'mode':'Interval'");
  }
  Player player(
      profile_of(frantic + tap("'shortcuts':[['B'],['BUTTON_SCROLL_UP']],'position':[90,90]")));
  const std::vector<TouchReport> reports = player.play("+A 500").take_seen().reports;
  EXPECT_THAT(std::ranges::count(reports, false, &TouchReport::tip),
              testing::AllOf(testing::Ge(500), testing::Le(600)));
  EXPECT_EQ(player.play("wheel:-100").take_seen().touches, "500 down0 900,900; 500 up0");
  player.play("500").take_seen();
  EXPECT_EQ(player.play("+B").take_seen().touches, "1000 down0 900,900");
}

TEST(LeftButton, DrivesMappingsOnlyWhileAiming) {
  const std::string_view leave_while_held = "Q +BUTTON_PRIMARY 50 Q 50 -BUTTON_PRIMARY 500";
  expect_scenarios({
      {"without aiming", tap(kOnLeftButton) + swipe(kOnLeftButton) + aiming(), "BUTTON_PRIMARY 99",
       ""},
      {"with a modifier it always passes", tap("'shortcut':['BUTTON_PRIMARY','ALT']"),
       "+ALT BUTTON_PRIMARY", "0 down0 100,200; 0 up0"},
      {"a tap's release passes when its press did", tap(kOnLeftButton) + aiming(), leave_while_held,
       "0 down0 100,200; 100 up0"},
      {"so does a swipe's",
       swipe(kOnLeftButton + ",'mode':'SwipeThenHold','duration':0") + aiming(), leave_while_held,
       "0 down0 400,500; 100 up0"},
      {"but not one whose press came while the swipe ran",
       swipe(kOnLeftButton + ",'mode':'HoldThenSwipe'") + aiming(),
       "Q +BUTTON_PRIMARY 10 -BUTTON_PRIMARY 4 +BUTTON_PRIMARY Q -BUTTON_PRIMARY 99",
       "0 down0 100,500; 10 move0 200,500; 18 move0 300,500; 26 move0 400,500; 34 up0"},
      {"and a macro's",
       macro(kOnLeftButton + ",'keyUpCommands':[['TapCommand',[1,2],5]]") + aiming(),
       leave_while_held, "100 down0 10,20; 105 up0"},
  });
}

TEST(Swipe, EachModeAndDirection) {
  expect_scenarios({
      {"Instant, undisturbed by a second press", swipe(), "S 10 S 500",
       "0 down0 100,500; 0 move0 200,500; 8 move0 300,500; 16 move0 400,500; 24 up0"},
      {"one point is the end point", swipe("'duration':8"), "S", "0 down0 400,500; 0 up0"},
      {"SwipeThenHold stays", swipe("'mode':'SwipeThenHold','duration':9"), "+S 900 -S",
       "0 down0 100,500; 0 move0 400,500; 900 up0"},
      {"SwipeThenHold is cut short", swipe("'mode':'SwipeThenHold'"), "+S 4 -S 500",
       "0 down0 100,500; 0 move0 200,500; 4 up0"},
      {"SwipeThenHold on the wheel leaves nothing down",
       swipe("'mode':'SwipeThenHold','shortcut':['BUTTON_SCROLL_UP']"), "wheel:-1 500", ""},
      {"HoldThenSwipe", swipe("'mode':'HoldThenSwipe','duration':16"), "+S 90 -S 500",
       "0 down0 100,500; 90 move0 400,500; 98 up0"},
      {"FixedToMouse", swipe("'direction':'FixedToMouse','duration':16"), "cursor:70,80 S 99",
       "0 down0 100,500; 0 move0 700,800; 8 up0"},
      {"MouseToFixed", swipe("'direction':'MouseToFixed','duration':16"), "cursor:70,80 S 99",
       "0 down0 700,800; 0 move0 400,500; 8 up0"},
      {"MouseOffset stops at the edge",
       swipe("'direction':'MouseOffset','offset':[20,-20],'duration':16"), "cursor:90,50 S 99",
       "0 down0 900,500; 0 move0 999,300; 8 up0"},
      {"an endless swipe needs no memory", swipe("'duration':1e300"), "S 99 release:all",
       "0 down0 100,500; 99 up0"},
  });
}

TEST(RandomOffset, TheSceneOverridesTheGlobalSettingAndFivePercentIsTheMost) {
  const auto points_touched = [](const Json& profile) {
    Player player(profile);
    std::set<double> xs;
    for (int i = 0; i < 400; ++i) {
      xs.insert(std::round(player.play("A").take_seen().reports.at(0).x * 1000.0 / 32767));
    }
    return xs;
  };
  Json scene = scene_of("first", tap());
  const auto with_global = [&] {
    Json profile = profile_of_scenes({scene});
    profile.set("globalSettings", loose_json("{'enableRandomOffset':true,'randomOffset':8}"));
    return profile;
  };

  const std::set<double> spread = points_touched(with_global());
  EXPECT_THAT(*spread.begin(), testing::AllOf(testing::Gt(50), testing::Lt(60)));
  EXPECT_THAT(*spread.rbegin(), testing::AllOf(testing::Gt(140), testing::Lt(150)));
  scene.set("randomOffset", 0.2);
  EXPECT_THAT(points_touched(with_global()), testing::ElementsAre(99, 100, 101));
  scene.set("enableRandomOffset", false);
  EXPECT_THAT(points_touched(with_global()), testing::ElementsAre(100));
}

}  // namespace
}  // namespace murel::test
