#include "outgoing_lines.h"

#include <algorithm>

#include "base/log.h"
#include "base/thread.h"

namespace murel {
namespace {

constexpr Logger kLog{"murel_lib::headless"};

// A reader that takes nothing for longer is told of as one that does not read, and once it has
// every reply, the events after them wait no longer for it.
constexpr Duration kShortWait = 1s;

}  // namespace

bool OutgoingLines::push(std::string line, ChannelMessage kind) {
  // Only events may be dropped: a caller waits for each reply, and for each owed event.
  const bool is_event = kind == ChannelMessage::event || kind == ChannelMessage::peer_event;
  {
    const std::lock_guard lock(mutex_);
    if (closed_) {
      return false;
    }
    if (!is_event) {
      ++replies_sent_;
    }
    if (given_up_) {
      // Kept only as a count: nobody takes it any more.
      replies_after_given_up_ += is_event ? 0 : 1;
      return false;
    }
    if (is_event && event_bytes_ + line.size() > max_event_bytes_) {
      ++dropped_;
      peers_dropped_ = peers_dropped_ || kind == ChannelMessage::peer_event;
      if (!dropping_) {
        dropping_ = true;
        const Logger log = dropped_events_log();
        if (dropped_log_.admit(log)) {
          log.warn("standard output is not read: events are dropped until it is");
        }
      }
      return false;
    }
    // A reader that has taken every reply owes nothing for the time in which none waited for it.
    if (reader_ && !is_event && !replies_left()) {
      reader_.emplace(reader_pace_, steady_now());
    }
    if (is_event) {
      event_bytes_ += line.size();
      ++events_queued_;
      if (dropping_) {
        dropping_ = false;
        tell_dropped_events();
      }
    } else {
      reply_bytes_ += line.size();
      ++replies_queued_;
    }
    lines_.push_back({std::move(line), is_event});
  }
  changed_.notify_all();
  return true;
}

Logger OutgoingLines::dropped_events_log() const {
  return peers_dropped_ ? kLog.caused_by_peer() : kLog;
}

void OutgoingLines::tell_dropped_events() {
  const Logger log = dropped_events_log();
  if (dropped_log_.admit(log)) {
    log.warn("standard output is read again; {} events were dropped", dropped_);
    dropped_ = 0;
    peers_dropped_ = false;
  }
}

std::optional<std::string> OutgoingLines::pop() {
  std::unique_lock lock(mutex_);
  in_hand_ = InHand::none;
  this_thread::wait_until(changed_, lock, kNever, [this] { return closed_ || !lines_.empty(); });
  if (lines_.empty()) {
    drained_ = closed_;
    changed_.notify_all();
    return std::nullopt;
  }
  if (this_thread::stop_requested()) {
    return std::nullopt;
  }
  Line line = lines_.pop_front();
  if (line.is_event) {
    event_bytes_ -= line.text.size();
    --events_queued_;
    in_hand_ = InHand::event;
  } else {
    reply_bytes_ -= line.text.size();
    --replies_queued_;
    in_hand_ = InHand::reply;
  }
  changed_.notify_all();
  return std::move(line.text);
}

void OutgoingLines::reader_took(size_t bytes) {
  {
    const std::lock_guard lock(mutex_);
    last_taken_ = steady_now();
    if (reader_) {
      reader_->moved(bytes, last_taken_);
    }
  }
  changed_.notify_all();
}

void OutgoingLines::write_failed() {
  {
    const std::lock_guard lock(mutex_);
    if (!given_up_) {
      given_up_ = "a write to it failed";
    }
  }
  changed_.notify_all();
}

bool OutgoingLines::give_up_reader_if_behind() {
  const std::lock_guard lock(mutex_);
  return give_up_reader_if_behind(steady_now());
}

bool OutgoingLines::wait_for_room_for_replies() {
  std::unique_lock lock(mutex_);
  const auto has_room = [this] { return closed_ || reply_bytes_ < max_reply_bytes_; };
  const Instant began = steady_now();
  // Only a reader that takes nothing for a while is told of: one that reads holds requests up
  // only for as long as it takes to read the replies before them. Once it has been looked at, the
  // wait need not wake for it again, whether the log's budget let the line out or not.
  bool quiet_seen = false;
  bool logged = false;
  while (!give_up_reader_if_behind(steady_now()) && !has_room() && !this_thread::stop_requested()) {
    const Instant now = steady_now();
    const Instant quiet_until = std::max(began, last_taken_) + kShortWait;
    if (!quiet_seen && now >= quiet_until) {
      quiet_seen = true;
      logged = wait_log_.admit(kLog);
      if (logged) {
        kLog.warn("standard output is not read: requests wait until it is");
      }
    }
    // The end of the input makes the reader judged, and a failed write gives it up: either may
    // bring the wait's end nearer.
    const bool judged = reader_.has_value();
    this_thread::wait_until(
        changed_, lock, std::min(next_judgement(), quiet_seen ? kNever : quiet_until),
        [&] { return has_room() || given_up_ || reader_.has_value() != judged; });
  }
  if (given_up_) {
    return false;
  }
  // The line that told of the wait is not left without its end.
  if (logged && has_room()) {
    kLog.info("standard output is read again after {:.1f} s: requests are taken",
              as_seconds(steady_now() - began));
  }
  return true;
}

void OutgoingLines::request_taken() { event_owed(); }

void OutgoingLines::event_owed() {
  const std::lock_guard lock(mutex_);
  ++replies_owed_;
}

void OutgoingLines::owed_event_untold() {
  {
    const std::lock_guard lock(mutex_);
    ++replies_sent_;
  }
  changed_.notify_all();
}

void OutgoingLines::wait_for_replies() {
  std::unique_lock lock(mutex_);
  // The reader is judged while replies wait for it, whatever calls are still out: one that falls
  // behind is given up at its allowance, and so ends the wait for them.
  while (!every_reply_sent() && !give_up_reader_if_behind(steady_now())) {
    const bool judged = reader_.has_value();
    const bool waiting = replies_left();
    if (!this_thread::wait_until(changed_, lock, next_judgement(),
                                 [&] {
                                   return every_reply_sent() || given_up_ ||
                                          reader_.has_value() != judged ||
                                          replies_left() != waiting;
                                 }) &&
        this_thread::stop_requested()) {
      return;
    }
  }
}

void OutgoingLines::input_ended() {
  {
    const std::lock_guard lock(mutex_);
    if (!reader_) {
      reader_.emplace(reader_pace_, steady_now());
    }
  }
  changed_.notify_all();
}

void OutgoingLines::left_requests(uint64_t count) {
  const std::lock_guard lock(mutex_);
  requests_left_ += count;
}

void OutgoingLines::close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  input_ended();
}

Result<> OutgoingLines::wait_until_drained(Instant deadline) {
  std::unique_lock lock(mutex_);
  if (!wait_for_replies_to_go_out(lock, deadline) || !wait_for_events_while_read(lock, deadline)) {
    return fail("standard output is not drained yet");
  }
  return tell_what_was_lost();
}

// Each reply is waited for while the reader keeps the pace.
bool OutgoingLines::wait_for_replies_to_go_out(std::unique_lock<std::mutex>& lock,
                                               Instant deadline) {
  while (replies_left() && !give_up_reader_if_behind(steady_now())) {
    if (!this_thread::wait_until(changed_, lock, std::min(deadline, next_judgement()),
                                 [this] { return !replies_left() || given_up_; }) &&
        (steady_now() >= deadline || this_thread::stop_requested())) {
      return false;
    }
  }
  return true;
}

// The events after the last reply go out while the reader takes them.
bool OutgoingLines::wait_for_events_while_read(std::unique_lock<std::mutex>& lock,
                                               Instant deadline) {
  const Instant replies_given = steady_now();
  while (!drained_ && !given_up_) {
    const Instant last_taken = last_taken_;
    const Instant paused_until = std::max(replies_given, last_taken) + kShortWait;
    if (steady_now() >= paused_until) {
      return true;
    }
    if (!this_thread::wait_until(
            changed_, lock, std::min(deadline, paused_until),
            [&] { return drained_ || given_up_ || last_taken_ != last_taken; }) &&
        (steady_now() >= deadline || this_thread::stop_requested())) {
      return false;
    }
  }
  return true;
}

Result<> OutgoingLines::tell_what_was_lost() {
  if (dropped_ > 0) {
    dropped_events_log().info("standard output was not read: {} more events were dropped",
                              dropped_);
    dropped_ = 0;
  }
  if (!given_up_) {
    const uint64_t events = events_queued_ + (in_hand_ == InHand::event ? 1 : 0);
    if (!drained_ && events > 0) {
      kLog.info("standard output is not read: {} events were not given", events);
    }
    return {};
  }
  const uint64_t replies =
      replies_queued_ + replies_after_given_up_ + (in_hand_ == InHand::reply ? 1 : 0);
  if (requests_left_ > 0) {
    return fail(
        "standard output is given up: {}; {} replies were not given, and {} requests "
        "were not taken",
        *given_up_, replies, requests_left_);
  }
  return fail("standard output is given up: {}; {} replies were not given", *given_up_, replies);
}

bool OutgoingLines::give_up_reader_if_behind(Instant now) {
  // Only replies are owed: events may be dropped.
  if (!given_up_ && reader_ && replies_left()) {
    if (const Result<> keeps_up = reader_->check(now); !keeps_up) {
      given_up_ = keeps_up.error();
    }
  }
  return given_up_.has_value();
}

Instant OutgoingLines::next_judgement() const {
  return reader_ && replies_left() ? reader_->gives_up_at() : kNever;
}

}  // namespace murel
