#include "app/runtime_engine/rt.h"

#include <gmock/gmock.h>

#include <cmath>
#include <memory>

namespace murel::engine {
namespace {

struct RtTest : testing::Test {
  double now = 0;
  Rt rt{[this] { return now; }, 1};
  std::string ran;

  Timer::Callback note(char letter) {
    return [this, letter] { ran += letter; };
  }
};

TEST_F(RtTest, TimersRunByDeadlineThenByAge) {
  TimerGroup timers(rt);
  timers.schedule(5, note('c'));
  timers.schedule(5, [&] {
    ran += 'd';
    timers.schedule(0, note('e'));
  });
  timers.schedule(std::nan(""), note('a'));
  timers.schedule(-5, note('b'));
  timers.schedule(6, note('f'));
  now = 5;
  rt.run_due();
  EXPECT_EQ(ran, "abcde");
  EXPECT_EQ(rt.earliest_deadline(), 6);
}

TEST_F(RtTest, ARepeatingTimerMakesUpForLostTimeAndMayEndItself) {
  auto timer = std::make_unique<Timer>(rt);
  timer->schedule_repeating(10, [&] {
    if ((ran += 'r').size() == 7) {
      timer.reset();
    }
  });
  now = 55;
  rt.run_due();
  EXPECT_EQ(ran, "rrrrr");
  EXPECT_EQ(rt.earliest_deadline(), 60);
  now = 1000;
  rt.run_due();
  EXPECT_EQ(ran, "rrrrrrr");
  EXPECT_EQ(rt.earliest_deadline(), std::nullopt);
}

TEST_F(RtTest, APassEndsEvenIfTimersAreAlwaysDue) {
  Timer timer(rt);
  const Timer::Callback again = [&] { timer.schedule(0, again); };
  again();
  rt.run_due();
  EXPECT_TRUE(timer.is_pending());
}

}  // namespace
}  // namespace murel::engine
