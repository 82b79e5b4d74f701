#include "tests/runtime_engine/scenario.h"

namespace murel::test {
namespace {

using engine::Position;
using testing::IsEmpty;

// At 500,500 with a radius of 100, ticking every 10 ms; one step reaches any target.
std::string dpad(std::string_view more = "") {
  return mapping(
      "'mappingType':'Dpad','up':['W'],'down':['S'],'left':['A'],'right':['D'],'position':[50,50],"
      "'radius':10,'angle':45,'frequency':100,'minStepSize':1000,'maxStepSize':1000,"
      "'releaseDelay':30",
      more);
}

std::vector<Position> points_of(const Player::Seen& seen) {
  std::vector<Position> points;
  for (const TouchReport& report : seen.reports) {
    points.push_back({std::round(report.x / 32.767), std::round(report.y / 32.767)});
  }
  return points;
}

TEST(Dpad, GoesWhereTheHeldKeysPoint) {
  const std::string radius_key =
      "'enableRadiusChange':true,'changeRadiusShortcut':['X'],'radiusOffsetValue':5";
  expect_scenarios({
      {"a diagonal", dpad(), "+W +D 10 -W 10 -D 99",
       "0 down0 500,500; 0 move0 500,400; 10 move0 570,430; 20 move0 600,500; 50 up0"},
      {"the newer of two opposite keys wins", dpad(), "+A +D 10 -D 10",
       "0 down0 500,500; 0 move0 400,500; 10 move0 600,500; 20 move0 400,500"},
      {"unless another lies between them", dpad(), "+A +W +D 10",
       "0 down0 500,500; 0 move0 400,500; 10 move0 430,430"},
      {"it keeps off the edge", dpad("'position':[5,50]"), "+A", "0 down0 50,500; 0 move0 20,500"},
      {"the radius key toggles", dpad(radius_key), "+D X 10 X 10",
       "0 down0 500,500; 0 move0 600,500; 10 move0 650,500; 20 move0 600,500"},
      {"or is held", dpad(radius_key + ",'holdToChangeRadius':true"), "+D +X 10 -X 10",
       "0 down0 500,500; 0 move0 600,500; 10 move0 650,500; 20 move0 600,500"},
      {"a frequency of 0 gives no tick", dpad("'frequency':0"), "+D +W 5000 -D -W 99",
       "0 down0 500,500; 0 move0 600,500; 5030 up0"},
  });
}

TEST(Dpad, LiftsAfterItsDelayAndWaitsBeforeTheNextPress) {
  const std::string still = dpad("'radius':0");
  expect_scenarios({
      {"a key within the delay keeps the finger", still, "W 29 +S 99 -S 99",
       "0 down0 500,500; 158 up0"},
      {"a key within the cool-down waits", still, "W 60 +W 99",
       "0 down0 500,500; 30 up0; 80 down0 500,500"},
      {"a tap within the cool-down leaves no finger down", still, "W 40 +W 10 -W 1000",
       "0 down0 500,500; 30 up0"},
  });
}

TEST(Dpad, TracesItsTurns) {
  Player player(profile_of(dpad()));
  EXPECT_EQ(
      Json(player.play("W 5 +A -A 60 +S +D release:all").take_seen().mapper_events),
      loose_json("[['dpad_down',{'slot':0,'dirs':['U'],'radius':100.0,'cx':500.0,'cy':500.0,"
                 "'tx':500.0,'ty':400.0}],"
                 "['dpad_stop_scheduled',{'releaseDelayMs':30.0}],"
                 "['dpad_stop_cancelled',{'dirs':['L']}],"
                 "['dpad_stop_scheduled',{'releaseDelayMs':30.0}],"
                 "['dpad_up',{'reason':'release_delay'}],"
                 "['dpad_repress_wait',{'waitMs':20.0,'cooldownMs':50.0,'dirs':['D']}],"
                 "['dpad_repress_wait',{'waitMs':20.0,'cooldownMs':50.0,'dirs':['D','R']}]]"));
}

TEST(Dpad, PlainStepsCreepAtFirstAndThenArrive) {
  Player player(profile_of(dpad("'minStepSize':5,'maxStepSize':20")));
  const std::vector<Position> points = points_of(player.play("+D 200").take_seen());
  EXPECT_EQ(points.at(1).x, 501);
  EXPECT_EQ(points.at(2).x, 502);
  EXPECT_GT(points.at(3).x, 515);
  for (size_t i = 1; i < points.size(); ++i) {
    EXPECT_LE((points[i] - points[i - 1]).length(), 20);
  }
  EXPECT_EQ(points.back(), (Position{600, 500}));
}

TEST(Dpad, AHumanLikePathGathersSpeedAlongAnArc) {
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    Player player(profile_of(dpad("'enableHumanLikeMovement':true,'radius':20,'minStepSize':0,"
                                  "'maxStepSize':0,'arcAmplitudeMin':2,'arcAmplitudeMax':2")),
                  seed * 0x9E3779B97F4A7C15);
    const std::vector<Position> points = points_of(player.play("+D 60").take_seen());
    const std::vector<double> way{0, 10, 27, 52, 85, 125, 165, 200};
    ASSERT_EQ(points.size(), way.size());
    double widest = 0;
    for (size_t i = 0; i < way.size(); ++i) {
      EXPECT_NEAR(points[i].x, 500 + way[i], 2);
      widest = std::max(widest, std::abs(points[i].y - 500));
    }
    EXPECT_NEAR(widest, 20, 3);
    EXPECT_EQ(points.back(), (Position{700, 500}));
  }
}

// 90 pixels in steps of 5, 8.75, 12.5, 16.25, 20, 20 and the rest, the sixth ending at 11/12 of the
// way, where an S of 60 pixels lies exactly 30 beside the line: at 470, give or take the noise
// of 2.
TEST(Dpad, TheSecondHalfOfAnSSwingsAsFarAsTheFirst) {
  std::set<double> ys;
  for (uint64_t seed = 1; seed <= 200; ++seed) {
    Player player(profile_of(dpad("'enableHumanLikeMovement':true,'radius':9,'minStepSize':5,"
                                  "'maxStepSize':20,'arcAmplitudeMin':6,'arcAmplitudeMax':6")),
                  seed * 0x9E3779B97F4A7C15);
    const Position point = points_of(player.play("+D 70").take_seen()).at(6);
    // The other three shapes lie on the other side, or only half as far.
    if (point.y < 478) {
      ys.insert(point.y);
    }
  }
  EXPECT_THAT(ys, testing::ElementsAre(468, 469, 470, 471, 472));
}

TEST(Dpad, JitterWandersAcrossTheDirectionOfThePush) {
  Player player(
      profile_of(dpad("'enableHumanLikeMovement':true,'enableJitter':true,'jitterAmplitude':3,'"
                      "jitterPeriodMs':50")));
  player.play("+D 100").take_seen();
  double widest = 0;
  for (const Position point : points_of(player.play("3000").take_seen())) {
    EXPECT_NEAR(point.x, 600, 3);
    widest = std::max(widest, std::abs(point.y - 500));
  }
  EXPECT_NEAR(widest, 28, 5);
}

TEST(Dpad, PathsOfAnyLengthNeedNoMemory) {
  for (const char* const numbers :
       {"'minStepSize':1e-9,'maxStepSize':1e-9", "'enableJitter':true,'jitterPeriodMs':1e15"}) {
    Player player(profile_of(dpad(fmt::format("'enableHumanLikeMovement':true,{}", numbers))));
    EXPECT_EQ(player.play("+D 200").phone().fingers_down().size(), 1);
    EXPECT_THAT(player.play("-D 99").phone().fingers_down(), IsEmpty());
  }
}

}  // namespace
}  // namespace murel::test
