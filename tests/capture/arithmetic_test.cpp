#include <gmock/gmock.h>

#include <cmath>

#include "app/capture/pacer.h"
#include "app/capture/rectangles.h"

namespace murel {
namespace {

TEST(Rectangles, AClipKeepsItsPlaceInTheWindowAcrossScales) {
  const ScreenRect window{-100, 40, 900, 840};
  const ClipRect stored = to_standard_dpi({150, 75, 300, 150}, 144);
  EXPECT_EQ(to_screen(stored, window, 144), (ScreenRect{50, 115, 350, 265}));
  EXPECT_EQ(to_screen(stored, window, 96), (ScreenRect{0, 90, 200, 190}));
}

TEST(Rectangles, ThePagesNumbersSaturate) {
  const ScreenRect huge = to_screen({-1e300, std::nan(""), 1e301, 5}, {-100, 40, 900, 840}, 96);
  EXPECT_EQ(huge, (ScreenRect{INT32_MIN, 40, INT32_MAX, 40}));

  const ScreenRect everything{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  EXPECT_FALSE(is_near_edge(everything, centre_of(everything)));
  EXPECT_TRUE(is_near_edge(everything, rect_point_at_percent(everything, 0, 50)));
}

TEST(Rectangles, EdgesAndPercentages) {
  const ScreenRect rect{0, 0, 400, 100};
  EXPECT_TRUE(is_near_edge(rect, {19, 50}));
  EXPECT_FALSE(is_near_edge(rect, {20, 8}));
  EXPECT_TRUE(is_near_edge(rect, {200, 93}));
  EXPECT_EQ(rect_point_at_percent(rect, 100, 100), (ScreenPoint{399, 99}));
  EXPECT_EQ(rect_point_at_percent(rect, 50, -5), (ScreenPoint{200, 0}));
  EXPECT_EQ(rect_point_at_percent({7, 9, 7, 20}, 50, 50), (ScreenPoint{7, 9}));
}

TEST(TickSchedule, MakesUpForAShortStallAndStartsAfreshAfterALongOne) {
  const Instant start(1h);
  TickSchedule schedule(start);
  std::vector<int64_t> due;
  for (const Duration now : {0ms, 55ms, 55ms, 56ms, 121ms, 122ms}) {
    due.push_back(whole_millis(schedule.next_tick(start + now, 10ms) - start));
  }
  EXPECT_THAT(due, testing::ElementsAre(0, 10, 20, 30, 121, 131));
}

}  // namespace
}  // namespace murel
