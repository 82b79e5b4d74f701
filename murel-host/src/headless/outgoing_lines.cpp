#include "outgoing_lines.h"

#include "base/log.h"
#include "base/thread.h"

namespace murel {
namespace {

constexpr Logger kLog{"murel_lib::headless"};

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
  (line.is_event ? event_bytes_ : reply_bytes_) -= line.text.size();
  changed_.notify_all();
  return std::move(line.text);
}

void OutgoingLines::wait_for_room_for_replies() {
  std::unique_lock lock(mutex_);
  const auto has_room = [this] { return closed_ || reply_bytes_ < max_reply_bytes_; };
  if (has_room()) {
    return;
  }
  kLog.warn("standard output is not read: requests wait until it is");
  if (this_thread::wait_until(changed_, lock, kNever, has_room)) {
    kLog.info("standard output is read again: requests are taken");
  }
}

void OutgoingLines::close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

bool OutgoingLines::wait_until_drained(Instant deadline) {
  std::unique_lock lock(mutex_);
  return changed_.wait_until(lock, deadline, [this] { return drained_; });
}

}  // namespace murel
