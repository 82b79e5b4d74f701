// A board that stops reading while reports go out: the line's buffer fills, until the port takes
// only a part of a report, and then nothing.
#include <gmock/gmock.h>

#include "tests/support/board/bridge_board.h"

namespace murel::test {
namespace {

using testing::IsEmpty;

class BoardThatStopsReading : public testing::Test {
 protected:
  CommandResult touch(const BoardTouch& touch) {
    return app.call("hid_send_touch", Json::object({{"report", to_json(touch.report())}}));
  }

  // Puts contact 0 down at x = 0, has the board stop reading, and moves the contact on from x = 1
  // until the writer has given a write up; false when the session ended instead.
  bool move_until_the_writer_stalls() {
    board.start_session(app);
    must(touch({true, 0, 0, 0, 1}));
    board.await_touches(1);
    board.stop_reading(true);
    bool moving = true;
    uint32_t x = 0;
    const bool stalled = eventually([&] {
      for (int i = 0; i < 50 && moving; ++i) {
        moving = !!touch({true, 0, ++x, 0, 1});
      }
      return !moving || app.ok("esp32_serial_diagnostics")["writeRun"]["writeStalls"].as_u64() > 0;
    });
    return stalled && moving;
  }

  const Installation installation;
  BridgeBoard board;
  HeadlessApp app{installation};
};

// Whether the board took every report whole: touches of contact 0 moving on from x = 0, one
// whole report after another, then those given. A cut report made whole by other bytes is a touch
// where there was none, or a text line.
void expect_whole_reports(const BridgeBoard& board, const std::vector<BoardTouch>& last) {
  std::vector<BoardTouch> touches = board.touches();
  ASSERT_GE(touches.size(), last.size());
  const std::vector<BoardTouch> tail(touches.end() - std::ssize(last), touches.end());
  EXPECT_EQ(tail, last);
  touches.resize(touches.size() - last.size());
  for (size_t i = 0; i < touches.size(); ++i) {
    EXPECT_EQ(touches[i], (BoardTouch{true, 0, touches[i].x, 0, 1}));
    if (i > 0) {
      EXPECT_GT(touches[i].x, touches[i - 1].x);
    }
  }
  EXPECT_THAT(board.commands(), IsEmpty());
  EXPECT_THAT(board.fingers_down(), IsEmpty());
}

TEST_F(BoardThatStopsReading, GetsTheRestOfAReportCutShortOnceItReadsAgain) {
  ASSERT_TRUE(move_until_the_writer_stalls())
      << to_json(app.events().payloads("murel://hid-session")).dump();
  board.stop_reading(false);

  const BoardTouch lift{false, 0, 30000, 0, 0};
  must(touch(lift));
  ASSERT_TRUE(eventually([&] { return board.touches().back() == lift; }));
  expect_whole_reports(board, {lift});
  EXPECT_THAT(app.events().payloads("murel://hid-session"), IsEmpty());
}

TEST_F(BoardThatStopsReading, GetsTheRestAndTheLiftsFromTheNextLinkWhenTheLinkThatCutAReportEnds) {
  // Stalled or stopped, the writer has written a part of a report.
  move_until_the_writer_stalls();
  app.ok("hid_session_stop");
  // Another board's link takes the place of this one, which ends with a report cut short.
  const BridgeBoard other;
  app.ok("esp32_probe", Json::object({{"port", other.port()}}));
  board.stop_reading(false);

  board.start_session(app);
  const std::vector<BoardTouch> tap{{true, 1, 7, 7, 1}, {false, 1, 7, 7, 0}};
  for (const BoardTouch& report : tap) {
    must(touch(report));
  }
  ASSERT_TRUE(eventually([&] { return board.touches().back() == tap.back(); }))
      << "last " << board.touches().back() << ", lines " << board.commands().size();
  std::vector<BoardTouch> touches = board.touches();
  ASSERT_GE(touches.size(), 3U);
  const BoardTouch lift = touches[touches.size() - 3];
  EXPECT_EQ(lift, (BoardTouch{false, 0, lift.x, 0, 0}));
  expect_whole_reports(board, {lift, tap[0], tap[1]});
}

}  // namespace
}  // namespace murel::test
