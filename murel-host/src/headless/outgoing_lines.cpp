#include "outgoing_lines.h"

#include <algorithm>

#include "base/log.h"
#include "base/thread.h"

namespace murel {
namespace {

constexpr Logger kLog{"murel_lib::headless"};

// A reader that takes nothing for longer is told of as one that does not read.
constexpr Duration kShortWait = 1s;

}  // namespace

bool OutgoingLines::push(std::string line, ChannelMessage kind) {
  const bool is_event = kind == ChannelMessage::event;
  uint64_t dropped_before = 0;
  {
    const std::lock_guard lock(mutex_);
    if (closed_) {
      return false;
    }
    if (is_event && event_bytes_ + line.size() > max_event_bytes_) {
      if (dropped_++ == 0) {
        kLog.warn("standard output is not read: events are dropped until it is");
      }
      return false;
    }
    if (is_event) {
      event_bytes_ += line.size();
      dropped_before = std::exchange(dropped_, 0);
    } else {
      reply_bytes_ += line.size();
      ++replies_;
    }
    lines_.push_back({std::move(line), is_event});
  }
  changed_.notify_all();
  if (dropped_before > 0) {
    kLog.warn("standard output is read again; {} events were dropped", dropped_before);
  }
  return true;
}

std::optional<std::string> OutgoingLines::pop() {
  std::unique_lock lock(mutex_);
  reply_in_hand_ = false;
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
  } else {
    reply_bytes_ -= line.text.size();
    --replies_;
    reply_in_hand_ = true;
  }
  changed_.notify_all();
  return std::move(line.text);
}

void OutgoingLines::took(size_t bytes) {
  {
    const std::lock_guard lock(mutex_);
    last_taken_ = steady_now();
    if (reader_) {
      reader_->moved(bytes, last_taken_);
    }
  }
  changed_.notify_all();
}

bool OutgoingLines::wait_for_room_for_replies() {
  std::unique_lock lock(mutex_);
  const auto has_room = [this] { return closed_ || reply_bytes_ < max_reply_bytes_; };
  const Instant began = steady_now();
  // Only a reader that takes nothing for a while is told of: one that reads holds requests up
  // only for as long as it takes to read the replies before them.
  bool told = false;
  while (!has_room() && !this_thread::stop_requested()) {
    const Instant now = steady_now();
    if (gives_up(now)) {
      return false;
    }
    const Instant quiet_until = std::max(began, last_taken_) + kShortWait;
    if (!told && now >= quiet_until) {
      told = wait_log_.admit(kLog);
      if (told) {
        kLog.warn("standard output is not read: requests wait until it is");
      }
    }
    this_thread::wait_until(changed_, lock, std::min(next_judgement(), told ? kNever : quiet_until),
                            has_room);
  }
  // The line that told of the wait is not left without its end.
  if (told && has_room()) {
    kLog.info("standard output is read again after {:.1f} s: requests are taken",
              as_seconds(steady_now() - began));
  }
  return true;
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
  while (!drained_ && !gives_up(steady_now())) {
    if (!this_thread::wait_until(changed_, lock, std::min(deadline, next_judgement()),
                                 [this] { return drained_; }) &&
        (steady_now() >= deadline || this_thread::stop_requested())) {
      return fail("standard output is not drained yet");
    }
  }
  if (drained_) {
    return {};
  }
  const uint64_t replies = replies_ + (reply_in_hand_ ? 1 : 0);
  if (requests_left_ > 0) {
    return fail(
        "standard output is given up: {}; {} replies were not given, and {} requests "
        "were not taken",
        *given_up_, replies, requests_left_);
  }
  return fail("standard output is given up: {}; {} replies were not given", *given_up_, replies);
}

bool OutgoingLines::gives_up(Instant now) {
  if (!given_up_ && reader_) {
    if (const Result<> keeps_up = reader_->check(now); !keeps_up) {
      given_up_ = keeps_up.error();
    }
  }
  return given_up_.has_value();
}

Instant OutgoingLines::next_judgement() const { return reader_ ? reader_->gives_up_at() : kNever; }

}  // namespace murel
