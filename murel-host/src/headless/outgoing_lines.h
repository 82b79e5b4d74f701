// The lines that wait for standard output, between any thread that sends and the one writer. A
// reader that falls behind loses events beyond a bound, so that it costs no more memory; replies,
// and the events owed as replies are, are always kept, since a caller waits for each, and beyond
// their own bound the requests wait instead, as behind a full pipe. Once the input has ended, the
// reader gets every reply for as long as it keeps a least pace while they wait for it, and is given
// up once it falls too far behind, also while calls are still out; a reader that goes, so that a
// write fails, is given up at once. Events hold up the end only for as long as the reader takes
// them after the last reply.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "base/log_rate.h"
#include "base/pace_watch.h"
#include "base/queue.h"
#include "base/time.h"
#include "host/backend.h"

namespace murel {

class OutgoingLines {
 public:
  OutgoingLines(size_t max_event_bytes, size_t max_reply_bytes, const PaceLimits& reader_pace)
      : max_event_bytes_(max_event_bytes),
        max_reply_bytes_(max_reply_bytes),
        reader_pace_(reader_pace) {}

  // False when the line was dropped, the queue is closed or the reader has been given up. The log
  // lines that count dropped events are among the peers' once a `peer_event` is among them.
  bool push(std::string line, ChannelMessage kind);
  // The reader of requests', before it takes the next: waits until the replies that wait are below
  // their bound, or the queue is closed, or the thread is asked to stop. False once the reader of
  // the lines has been given up, and no request should be taken any more.
  bool wait_for_room_for_replies();
  // The reader of requests', as it hands on a request, each of which gets one reply.
  void request_taken();
  // Work that a request began beyond its reply will send an `owed_event`, or end without it.
  void event_owed();
  void owed_event_untold();
  // The reader of requests', at the end of the input: waits until every request taken has its
  // reply and every owed event has come, within the calls' own time limits, or until the reader of
  // the lines has been given up, by its pace while they wait for it or by a failed write, or the
  // thread is asked to stop.
  void wait_for_replies();
  // The writer's. None once the queue is closed and empty, or when the thread is asked to stop.
  std::optional<std::string> pop();
  // The writer's, as the line that `pop` gave goes out: how much of it the reader took.
  void reader_took(size_t bytes);
  // The writer's, when a write fails: the reader has gone, and no line goes out any more.
  void write_failed();
  // Judges the reader, which may give it up; whether it has been given up, by its pace or by a
  // failed write.
  bool give_up_reader_if_behind();
  // From now on the reader is judged by its pace.
  void input_ended();
  // The reader of requests', when it stops for a reader that was given up: the requests that it
  // leaves, each of which would have had a reply.
  void left_requests(uint64_t count);
  // What is queued still goes out.
  void close();
  // After close: waits for the writer to give every reply, then for the reader to take the events
  // after them or pause, and tells what was lost. Fails with how many replies were not given once
  // the reader has been given up, and at the deadline.
  Result<> wait_until_drained(Instant deadline = kNever);

 private:
  struct Line {
    std::string text;
    bool is_event = false;
  };
  enum class InHand { none, event, reply };

  // With the lock held, for `wait_until_drained`. False at the deadline or when the thread is
  // asked to stop.
  bool wait_for_replies_to_go_out(std::unique_lock<std::mutex>& lock, Instant deadline);
  bool wait_for_events_while_read(std::unique_lock<std::mutex>& lock, Instant deadline);
  Result<> tell_what_was_lost();

  bool give_up_reader_if_behind(Instant now);
  // When a wait of the lock's holder should look again whether the reader is given up: never while
  // no reply waits, since only replies are owed.
  Instant next_judgement() const;
  bool replies_left() const { return replies_queued_ > 0 || in_hand_ == InHand::reply; }
  bool every_reply_sent() const { return replies_sent_ >= replies_owed_; }
  // The events that a spell of dropping left out, once the reader reads again, so far as the log's
  // budget lets them be told.
  void tell_dropped_events();
  // The lines that count dropped events are the peers' once a peer's event is among them.
  Logger dropped_events_log() const;

  const size_t max_event_bytes_;
  const size_t max_reply_bytes_;
  const PaceLimits reader_pace_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  Ring<Line> lines_;
  size_t event_bytes_ = 0;
  size_t reply_bytes_ = 0;
  // Replies, and owed events, in the queue.
  uint64_t replies_queued_ = 0;
  uint64_t events_queued_ = 0;
  // Those sent once the reader had been given up, which nobody takes any more.
  uint64_t replies_after_given_up_ = 0;
  // A reply for each request taken, and an event for each that work owes.
  uint64_t replies_owed_ = 0;
  // The replies and owed events sent, and the owed events that ended untold.
  uint64_t replies_sent_ = 0;
  // The line that `pop` gave last may not have gone out whole.
  InHand in_hand_ = InHand::none;
  Instant last_taken_{};
  // Events are being dropped, and since when a peer's were among them.
  bool dropping_ = false;
  bool peers_dropped_ = false;
  // Dropped events that no line has told of yet.
  uint64_t dropped_ = 0;
  uint64_t requests_left_ = 0;
  std::optional<PaceWatch> reader_;
  std::optional<std::string> given_up_;
  bool closed_ = false;
  bool drained_ = false;
  // A reader that stops and goes on, again and again, is told of only so often.
  LogRate wait_log_{"waits for the reader of standard output", {.lines = 4, .window = 60s}};
  LogRate dropped_log_{"events dropped for the reader of standard output",
                       {.lines = 4, .window = 60s}};
};

}  // namespace murel
