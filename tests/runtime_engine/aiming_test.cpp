#include "tests/runtime_engine/scenario.h"

namespace murel::test {
namespace {

using engine::RecoilReport;
using testing::ElementsAre;

TEST(Aiming, FollowsTheMouseWhileItIsOn) {
  expect_scenarios({
      {"the release turns it on; the first motion presses and moves",
       aiming("'sensitivity':[2,0.5]"), "+Q move:9,9 -Q 5 move:10,-20 5 Q 50 move:1,1",
       "5 down0 500,500; 5 move0 520,490; 10 up0"},
      {"motion right after leaving is dropped", aiming(), "Q Q Q 9 move:5,0 1 move:7,0",
       "10 down0 500,500; 10 move0 507,500"},
      {"without a boundary the point runs on beyond the edge", aiming("'hasBoundary':false"),
       "Q move:600,0 move:-50,0 move:-100,0", "0 down0 500,500; 0 move0 1000,500; 0 move0 950,500"},
      {"the second step arms the auto-release", aiming("'autoRelease':true,'autoReleaseDelay':40"),
       "Q move:1,0 100 move:1,0 30 move:1,0 100",
       "0 down0 500,500; 0 move0 501,500; 100 move0 502,500; 130 move0 503,500; 170 up0"},
      {"a release of everything leaves the mode on", aiming(), "Q move:1,0 release:all 5 move:0,2",
       "0 down0 500,500; 0 move0 501,500; 0 up0; 5 down0 500,500; 5 move0 500,502"},
  });
}

TEST(Aiming, ComesBackFromTheEdgeInEachMode) {
  expect_scenarios({
      {"Default presses again in another slot", aiming(), "Q move:98,0 move:0,3",
       "0 down0 500,500; 0 move0 598,500; 0 up0; 0 down1 500,500; 0 move1 500,503"},
      {"Default ignores motion during its delay", aiming("'recenterDelay':20"),
       "Q move:98,0 10 move:9,9 10 move:0,3",
       "0 down0 500,500; 0 move0 598,500; 0 up0; 20 down1 500,500; 20 move1 500,503"},
      {"Nonstop overlaps two fingers", aiming("'recenterMode':'Nonstop'"), "Q move:98,0 5 move:0,3",
       "0 down0 500,500; 0 move0 598,500; 0 down1 500,500; 5 up0; 5 move1 500,503"},
      {"Stop stays on the circle", aiming("'recenterMode':'Stop'"), "Q move:300,400 move:3,4",
       "0 down0 500,500; 0 move0 559,578"},
      {"Stop keeps off the screen's edge", aiming("'recenterMode':'Stop','radius':90"),
       "Q move:-900,0", "0 down0 500,500; 0 move0 20,500"},
  });
}

TEST(Aiming, SendsNoMoveTooSmallToSeeButKeepsIt) {
  Player player(profile_of(aiming("'position':[40,40],'sensitivity':[0.005,1]")));
  EXPECT_EQ(player.play("Q move:1,0").take_seen().reports.size(), 1);
  EXPECT_EQ(player.play("move:1,0 move:1,0 move:1,0 move:1,0").take_seen().reports.size(), 1);
}

TEST(Aiming, TellsThePageAndBringsTheCursorBack) {
  Player player(profile_of(aiming()));
  const Player::Seen seen = player.play("cursor:1,2 Q Q Q").take_seen();
  EXPECT_THAT(seen.aiming, ElementsAre(true, false, true));
  EXPECT_THAT(seen.cursor, ElementsAre(engine::kScreenMiddle));
  player.load(profile_of(aiming()));
  EXPECT_FALSE(player.is_aiming());
}

TEST(FreeLook, LendsTheAimingFingerItsCircle) {
  expect_scenarios({
      {"there and back, deaf in between", aiming() + free_look("'enterDelay':10,'exitDelay':20"),
       "Q move:1,0 +V 20 move:9,9 10 move:5,0 -V 100 move:5,0",
       "0 down0 500,500; 0 move0 501,500; 0 up0; 25 down0 800,200; 30 move0 810,200; 30 up0; "
       "65 down0 500,500; 130 move0 505,500"},
      {"only while aiming", aiming() + free_look(), "+V 99 -V 99", ""},
      {"it stays in force when aiming is turned off", aiming() + free_look(),
       "Q +V Q -V 20 Q move:1,0", "20 down0 800,200; 20 move0 802,200"},
      {"until a reset", aiming() + free_look(), "Q +V release:mouse 20 move:1,0",
       "20 down0 500,500; 20 move0 501,500"},
      {"it presses no finger for an aiming mapping that is off",
       aiming() + aiming("'shortcut':['E']") + free_look(), "Q V 99 Q", ""},
  });
}

TEST(Recoil, PullsTheAimingFingerDown) {
  expect_scenarios({
      {"at the level's rate", aiming() + recoil(), "Q L +F 250 -F 500",
       "0 down0 500,500; 100 move0 500,505; 200 move0 500,510"},
      {"with a shake", aiming() + recoil("'enableShake':true"), "Q L L +F 200 -F",
       "0 down0 500,500; 50 move0 500,508; 100 move0 501,516; 150 move0 501,524; "
       "200 move0 500,532"},
      {"not when off, nor outside aiming", aiming() + recoil(), "Q +F 200 -F Q L +F 200", ""},
      {"its sensitivity holds while firing",
       aiming() + recoil("'overrideSensitivity':true,'sensitivity':[3,3]"),
       "Q L +F move:10,0 -F move:10,0", "0 down0 500,500; 0 move0 530,500; 0 move0 540,500"},
      {"no rate is below one a second", aiming() + recoil("'frequencies':[-4]"), "Q L +F 1500",
       "0 down0 500,500; 1000 move0 500,505"},
      {"firing during a re-centring does not freeze the aim",
       aiming("'recenterDelay':20") + recoil(), "Q L move:98,0 F 30 move:1,0",
       "0 down0 500,500; 0 move0 598,500; 0 up0; 20 down1 500,500; 30 move1 501,500"},
      {"nor during a hand-over, which then presses no second finger",
       aiming() + free_look() + recoil(), "Q L +V F 30 move:1,0",
       "0 down0 800,200; 30 move0 802,200"},
  });
}

TEST(Recoil, ReportsEachChangeOfLevel) {
  Player player(profile_of(aiming() + recoil("'levels':[5,8,0,0],'frequencies':[10]")));
  const RecoilReport first{0, 3, 5, 10};
  const RecoilReport second{1, 3, 8, 15};
  const RecoilReport off{2, 3, 0, 15};
  EXPECT_THAT(player.take_seen().recoil, ElementsAre(off, off));
  EXPECT_THAT(player.play("L L L wheel:-1").take_seen().recoil, ElementsAre(first, second, off));
  EXPECT_THAT(player.play("Q wheel:-1 wheel:1 wheel:1 release:all").take_seen().recoil,
              ElementsAre(first, off, second, second));

  player.load(profile_of(recoil("'levels':[]") +
                         macro("'keyDownCommands':[{'commandType':'RecoilCommand','level':2},"
                               "{'commandType':'RecoilCommand','level':-1},"
                               "{'commandType':'RecoilCommand','level':0}]")));
  player.take_seen();
  EXPECT_THAT(player.play("M").take_seen().recoil, ElementsAre(RecoilReport{0, 2, 1, 10}));
  player.load(profile_of(tap()));
  EXPECT_THAT(player.take_seen().recoil, ElementsAre(std::nullopt));
}

}  // namespace
}  // namespace murel::test
