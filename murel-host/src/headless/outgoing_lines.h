// The lines that wait for standard output, between any thread that sends and the one writer. A
// reader that falls behind loses events beyond a bound, so that it costs no more memory; replies
// are always kept, since a caller waits for each, and beyond their own bound the requests wait
// instead, as behind a full pipe.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "base/queue.h"
#include "base/time.h"
#include "host/backend.h"

namespace murel {

class OutgoingLines {
 public:
  OutgoingLines(size_t max_event_bytes, size_t max_reply_bytes)
      : max_event_bytes_(max_event_bytes), max_reply_bytes_(max_reply_bytes) {}

  // False when the line was dropped or the queue is closed.
  bool push(std::string line, ChannelMessage kind);
  // The reader of requests', before it takes the next: returns once the replies that wait are
  // below their bound, or the queue is closed, or the thread is asked to stop.
  void wait_for_room_for_replies();
  // The writer's. None once the queue is closed and empty, or when the thread is asked to stop.
  std::optional<std::string> pop();
  // What is queued still goes out.
  void close();
  // True once the writer has taken everything after close, and found the queue empty.
  bool wait_until_drained(Instant deadline);

 private:
  struct Line {
    std::string text;
    bool is_event = false;
  };

  const size_t max_event_bytes_;
  const size_t max_reply_bytes_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  Ring<Line> lines_;
  size_t event_bytes_ = 0;
  size_t reply_bytes_ = 0;
  uint64_t dropped_ = 0;
  bool closed_ = false;
  bool drained_ = false;
};

}  // namespace murel
