#include "murel-host/src/headless/outgoing_lines.h"

#include <gmock/gmock.h>

#include <atomic>

#include "base/files.h"
#include "base/log_setup.h"
#include "base/thread.h"
#include "tests/support/basics/basics.h"

namespace murel::test {
namespace {

using testing::ElementsAre;
using enum ChannelMessage;

std::vector<std::string> take(OutgoingLines& lines, size_t count) {
  std::vector<std::string> taken;
  while (taken.size() < count) {
    taken.push_back(lines.pop().value());
  }
  return taken;
}

TEST(OutgoingLines, AReaderThatFallsBehindLosesEventsButNoReply) {
  OutgoingLines lines(10, 1000, {});
  EXPECT_TRUE(lines.push("e1---", event));
  EXPECT_TRUE(lines.push("e2---", event));
  EXPECT_FALSE(lines.push("e3", event));
  EXPECT_TRUE(lines.push(std::string(100, 'r'), reply));
  EXPECT_THAT(take(lines, 2), ElementsAre("e1---", "e2---"));
  EXPECT_TRUE(lines.push("e4", event));

  lines.close();
  EXPECT_FALSE(lines.push("late", reply));
  EXPECT_FALSE(lines.wait_until_drained(steady_now()));
  EXPECT_THAT(take(lines, 2), ElementsAre(std::string(100, 'r'), "e4"));
  EXPECT_EQ(lines.pop(), std::nullopt);
  EXPECT_TRUE(lines.wait_until_drained(steady_now()));
}

TEST(OutgoingLines, AWriterThatWaitsForLinesSeesTheStop) {
  OutgoingLines lines(10, 1000, {});
  Thread writer = Thread::start_essential("test-writer", [&] {
    while (lines.pop()) {
    }
  });
  writer.stop_and_join();
  EXPECT_FALSE(lines.wait_until_drained(steady_now()));
}

TEST(OutgoingLines, RequestsWaitWhileTooManyRepliesWaitAndGoOnOnceTheyAreTaken) {
  OutgoingLines lines(10, 100, {});
  EXPECT_TRUE(lines.push(std::string(60, 'a'), reply));
  lines.wait_for_room_for_replies();
  // Replies are kept beyond the bound; only the requests wait.
  EXPECT_TRUE(lines.push(std::string(60, 'b'), reply));
  std::atomic<bool> taken = false;
  Thread requests = Thread::start_essential("test-requests", [&] {
    lines.wait_for_room_for_replies();
    taken = true;
  });
  EXPECT_EQ(lines.pop(), std::string(60, 'a'));
  EXPECT_TRUE(eventually([&] { return taken.load(); }));
  requests.stop_and_join();

  // A stop or the close ends the wait too.
  EXPECT_TRUE(lines.push(std::string(60, 'c'), reply));
  Thread stopped =
      Thread::start_essential("test-requests", [&] { lines.wait_for_room_for_replies(); });
  stopped.stop_and_join();
  Thread closed =
      Thread::start_essential("test-requests", [&] { lines.wait_for_room_for_replies(); });
  lines.close();
  closed.join();
}

// Once the input has ended, a reader is given every reply for as long as it keeps the pace, and is
// given up only when it falls behind, with the replies and requests that it loses counted.
TEST(OutgoingLines, AfterTheInputAReaderIsGivenUpOnlyOnceItFallsBehindThePace) {
  OutgoingLines lines(10, 100, {.least_bytes_per_second = 1000, .most_behind = 200ms});
  for (const char* text : {"1", "2", "3"}) {
    EXPECT_TRUE(lines.push(std::string(100, *text), reply));
  }
  EXPECT_TRUE(lines.push("event", event));
  lines.input_ended();
  // Half a second at twice the pace.
  EXPECT_THAT(take(lines, 1), ElementsAre(std::string(100, '1')));
  for (int tenth = 0; tenth < 5; ++tenth) {
    this_thread::sleep_for(100ms);
    lines.reader_took(200);
  }
  EXPECT_EQ(error_of(lines.wait_until_drained(steady_now())), "standard output is not drained yet");
  EXPECT_THAT(take(lines, 1), ElementsAre(std::string(100, '2')));

  // Then nothing: the room for a request never comes, and the one in hand is not given.
  EXPECT_TRUE(lines.push(std::string(100, '4'), reply));
  const Instant stopped = steady_now();
  EXPECT_FALSE(lines.wait_for_room_for_replies());
  EXPECT_GE(steady_now() - stopped, 150ms);
  lines.left_requests(5);
  lines.close();
  EXPECT_EQ(error_of(lines.wait_until_drained()),
            "standard output is given up: it fell 0.2 s behind 1000 bytes a second; 3 replies "
            "were not given, and 5 requests were not taken");
}

// After the input, the reader is judged only while a reply waits for it: not for the events before,
// also while the end waits for calls still out, and from a reply's coming on. One that then falls
// behind is given up at its allowance, which ends the wait for the calls.
TEST(OutgoingLines, WhileCallsAreOutAReaderIsJudgedOnlyOnceAReplyWaitsForIt) {
  OutgoingLines lines(1000, 1000, {.least_bytes_per_second = 1000, .most_behind = 200ms});
  lines.request_taken();
  EXPECT_TRUE(lines.push("event", event));
  lines.input_ended();
  std::atomic<bool> waited = false;
  Thread calls = Thread::start_essential("test-requests", [&] {
    lines.wait_for_replies();
    waited = true;
  });
  this_thread::sleep_for(400ms);
  EXPECT_FALSE(lines.give_up_reader_if_behind());
  EXPECT_FALSE(waited);

  const Instant replied = steady_now();
  lines.event_owed();
  EXPECT_TRUE(lines.push(std::string(100, 'r'), reply));
  EXPECT_FALSE(lines.give_up_reader_if_behind());
  EXPECT_TRUE(eventually([&] { return waited.load(); }));
  EXPECT_GE(steady_now() - replied, 150ms);
  EXPECT_TRUE(lines.give_up_reader_if_behind());
  calls.stop_and_join();
  lines.close();
  EXPECT_EQ(error_of(lines.wait_until_drained()),
            "standard output is given up: it fell 0.2 s behind 1000 bytes a second; 1 replies "
            "were not given");
}

// After the last reply, events go out only while the reader takes them: one that pauses leaves them
// counted, and that is no failure.
TEST(OutgoingLines, EventsAfterTheLastReplyWaitOnlyWhileTheReaderTakesThem) {
  OutgoingLines lines(1000, 1000, {.least_bytes_per_second = 1000, .most_behind = 200ms});
  EXPECT_TRUE(lines.push("reply", reply));
  EXPECT_TRUE(lines.push("event1", event));
  EXPECT_TRUE(lines.push("event2", event));
  lines.close();
  Thread writer = Thread::start_essential("test-writer", [&] {
    EXPECT_THAT(take(lines, 2), ElementsAre("reply", "event1"));
    lines.reader_took(6);
  });
  EXPECT_TRUE(lines.wait_until_drained());
  writer.join();
  EXPECT_EQ(lines.pop(), "event2");
}

// Once the peers' half of the day's file is full, the lines that count dropped events go on being
// written for the program's own events, and are left out with the peers' for theirs.
TEST(OutgoingLines, TheLinesThatCountAPeersDroppedEventsAreAmongThePeersShareOfTheLog) {
  constexpr uint64_t kMostBytes = 4096;
  const TempFolder folder;
  {
    const LogSession session(LogOptions{.folder = folder.path(),
                                        .most_bytes_a_day = kMostBytes,
                                        .standard_error = [](std::string_view) { return true; }});
    constexpr Logger kLog{"area"};
    for (int line = 0; line < 40; ++line) {
      kLog.caused_by_peer().info("a peer's line {}", std::string(100, 'p'));
    }
    OutgoingLines lines(10, 1000, {});
    for (const ChannelMessage dropped : {peer_event, event}) {
      EXPECT_TRUE(lines.push("filling---", event));
      EXPECT_FALSE(lines.push("dropped", dropped));
      EXPECT_THAT(take(lines, 1), ElementsAre("filling---"));
      EXPECT_TRUE(lines.push("read", event));
      EXPECT_THAT(take(lines, 1), ElementsAre("read"));
    }
  }
  const std::vector<FileInfo> files = list_files(folder.path());
  ASSERT_EQ(files.size(), 1U);
  const std::string text = must(read_file(files[0].path));
  EXPECT_EQ(count_of(text, "standard output is not read: events are dropped until it is"), 1U)
      << text;
  EXPECT_EQ(count_of(text, "standard output is read again; 1 events were dropped"), 1U) << text;
}

}  // namespace
}  // namespace murel::test
