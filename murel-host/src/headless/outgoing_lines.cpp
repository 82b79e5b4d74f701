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
  if (line.is_event) {
    event_bytes_ -= line.text.size();
  }
  return std::move(line.text);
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
