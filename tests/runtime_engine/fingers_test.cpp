#include "app/runtime_engine/fingers.h"

#include <gmock/gmock.h>

#include <limits>
#include <utility>

#include "tests/support/basics/captured_log.h"

namespace murel::engine {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

struct FingersTest : testing::Test, TouchSink {
  void send(const TouchReport& report) override { reports.push_back(report); }
  std::vector<TouchReport> sent() { return std::exchange(reports, {}); }

  std::vector<TouchReport> reports;
  Fingers fingers{*this};
};

TEST(TouchReport, IsElevenBytesLittleEndian) {
  EXPECT_THAT((TouchReport{true, 3, 0x1234, 0x7FFF, 2}.bytes()),
              ElementsAre(1, 3, 0x34, 0x12, 0, 0, 0xFF, 0x7F, 0, 0, 2));
}

TEST_F(FingersTest, AChangeOfCountRepeatsTheOtherContacts) {
  fingers.press(1, {50, 50});
  fingers.press(2, {100, -0.5});
  fingers.release(1);
  EXPECT_THAT(
      sent(),
      ElementsAre(TouchReport{true, 0, 16384, 16384, 1}, TouchReport{true, 1, 32767, 0, 2},
                  TouchReport{true, 0, 16384, 16384, 2}, TouchReport{false, 0, 16384, 16384, 1},
                  TouchReport{true, 1, 32767, 0, 1}));
}

TEST_F(FingersTest, PointsFollowTheOrientationOrTheTransform) {
  const auto pressed_at = [&](Position point) {
    fingers.press(1, point);
    fingers.release(1);
    const std::vector<TouchReport> both = sent();
    return both.empty() ? "nothing" : fmt::format("{},{}", both[0].x, both[0].y);
  };
  fingers.set_orientation(Orientation::portrait_inverted);
  EXPECT_EQ(pressed_at({20, 90}), "26214,3277");
  fingers.set_orientation(Orientation::landscape_right);
  EXPECT_EQ(pressed_at({20, 90}), "29490,26214");
  fingers.set_orientation(Orientation::landscape_left);
  EXPECT_EQ(pressed_at({20, 90}), "3277,6553");
  fingers.set_transform(Transform{1, 0, 5, 0, 1, 0});
  EXPECT_EQ(pressed_at({95.5, 50}), "32767,16384");
  EXPECT_EQ(pressed_at({97, 50}), "nothing");
}

TEST_F(FingersTest, AStaleSlotDoesNotReachAnotherOwnersFinger) {
  const std::optional<Slot> stale = fingers.press(1, {10, 10});
  fingers.move(1, {200, 10});
  EXPECT_EQ(sent().back(), (TouchReport{false, 0, 3277, 3277, 0}));
  EXPECT_EQ(fingers.press(2, {20, 20}), stale);
  sent();

  fingers.move(1, {30, 30}, stale);
  fingers.release(1, std::nullopt, stale);
  EXPECT_THAT(sent(), IsEmpty());
}

TEST_F(FingersTest, ALiftWithoutAFinitePointIsSentAtTheLastOne) {
  fingers.press(1, {50, 100});
  fingers.set_transform(Transform{std::numeric_limits<double>::max(), 0, 0, 0, 1, 0});
  fingers.release_all();
  EXPECT_EQ(sent().back(), (TouchReport{false, 0, 16384, 32767, 0}));
}

TEST_F(FingersTest, AnEleventhFingerIsRefused) {
  const test::CapturedLog log;
  EXPECT_EQ(fingers.press(1, {}, 0), 1);
  for (int i = 1; i < 10; ++i) {
    EXPECT_TRUE(fingers.press(1, {}));
  }
  sent();
  EXPECT_EQ(fingers.press(2, {}), std::nullopt);
  EXPECT_THAT(sent(), IsEmpty());
  EXPECT_THAT(log.text(), testing::HasSubstr("all fingers are currently occupied"));
}

}  // namespace
}  // namespace murel::engine
