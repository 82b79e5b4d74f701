#include <algorithm>

#include "base/environment.h"
#include "base/log.h"
#include "base/scope_exit.h"
#include "base/thread.h"
#include "host/headless.h"
#include "messages.h"
#include "outgoing_lines.h"
#include "pal/standard_streams.h"

namespace murel {
namespace {

constexpr Logger kLog{"murel_lib::headless"};

// Far more than a reader that keeps up ever has waiting.
constexpr size_t kMaxQueuedEventBytes = size_t{4} * 1024 * 1024;
// Beyond this, no further request is taken until the reader of standard output catches up. Any
// one reply still goes out whole, however large.
constexpr size_t kMaxQueuedReplyBytes = size_t{4} * 1024 * 1024;
// Read ahead of the requests taken, so that the end of the input is seen while they wait.
constexpr size_t kMaxInputAheadBytes = size_t{4} * 1024 * 1024;
// Far above the largest request that a page sends. A longer line is refused as soon as it is seen
// to be too long, and the rest of it is read past, not held.
constexpr size_t kMaxRequestBytes = size_t{16} * 1024 * 1024;
// A line goes out in pieces, so that the reader's pace is seen within a long one.
constexpr size_t kWritePieceBytes = size_t{16} * 1024;

// A line of nothing but the white space that JSON allows between values is no request.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool is_blank(std::string_view line) {
  return std::ranges::all_of(line, [](char c) { return is_blank(c); });
}

// What standard input has given and no request has taken yet, between the thread that reads and
// the one that takes.
class InputAhead {
 public:
  // The reader's: waits while too much is ahead. False once the thread is asked to stop.
  bool put(std::string bytes) {
    std::unique_lock lock(mutex_);
    if (!this_thread::wait_until(changed_, lock, kNever,
                                 [this] { return size_ < kMaxInputAheadBytes; })) {
      return false;
    }
    size_ += bytes.size();
    pieces_.push_back(std::move(bytes));
    changed_.notify_all();
    return true;
  }

  void end() {
    const std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }

  // The taker's. None at the end of the input, once taking has stopped, or when the thread is
  // asked to stop.
  std::optional<std::string> take() {
    std::unique_lock lock(mutex_);
    if (!this_thread::wait_until(changed_, lock, kNever,
                                 [this] { return ended_ || stopped_ || !pieces_.empty(); }) ||
        stopped_ || pieces_.empty()) {
      return std::nullopt;
    }
    std::string bytes = pieces_.pop_front();
    size_ -= bytes.size();
    changed_.notify_all();
    return bytes;
  }

  // No more is taken: the replies would have no reader.
  void stop_taking() {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

  // The requests in `before` and in what is ahead, for the taker that stops before them. A blank
  // line is none, and the last line counts without its end once the input has ended.
  uint64_t requests_left(std::string_view before) {
    const std::lock_guard lock(mutex_);
    uint64_t requests = 0;
    bool in_request = false;
    const auto count = [&](std::string_view text) {
      for (const char c : text) {
        if (c == '\n') {
          requests += in_request ? 1 : 0;
          in_request = false;
        } else if (!is_blank(c)) {
          in_request = true;
        }
      }
    };
    count(before);
    for (size_t piece = 0; piece < pieces_.size(); ++piece) {
      count(pieces_[piece]);
    }
    return requests + (in_request && ended_ ? 1 : 0);
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  Ring<std::string> pieces_;
  size_t size_ = 0;
  bool ended_ = false;
  bool stopped_ = false;
};

PaceLimits reader_pace() {
  PaceLimits pace;
  pace.most_behind = env_seconds("MUREL_STDOUT_SLOW_SECONDS", pace.most_behind);
  return pace;
}

class StandardChannel final : public MessageChannel {
 public:
  ~StandardChannel() override {
    outgoing_.close();
    writer_.stop_and_join();
  }

  void start_receiving(std::function<void(std::string_view)> on_message,
                       std::function<void()> on_end) override {
    reader_ = Thread::start_essential("murel-stdin-ahead", [this] {
      while (std::optional<std::string> bytes = read_standard_input()) {
        if (!ahead_.put(std::move(*bytes))) {
          return;
        }
      }
      outgoing_.input_ended();
      ahead_.end();
    });
    taker_ = Thread::start_essential("murel-stdin", [this, on_message, on_end] {
      const ScopeExit at_end(on_end);
      take_lines(on_message);
    });
  }

  void stop_receiving() override {
    taker_.stop_and_join();
    reader_.stop_and_join();
  }

  void send(std::string message, ChannelMessage kind) override {
    (void)outgoing_.push(std::move(message), kind);
  }

  void owe_event() override { outgoing_.event_owed(); }

  void owed_event_untold() override { outgoing_.owed_event_untold(); }

  bool finish_sending(Instant deadline) override {
    outgoing_.close();
    const Result<> drained = outgoing_.wait_until_drained(deadline);
    if (!drained) {
      kLog.error("{}", drained.error());
    }
    return drained.has_value();
  }

 private:
  void take_lines(const std::function<void(std::string_view)>& on_line) {
    std::string line;
    bool skipping = false;
    // Hands on the request, unless the reader of its reply has been given up. A blank line is
    // passed over, and gets no reply.
    const auto take = [&](std::string_view request) {
      if (is_blank(request)) {
        return true;
      }
      if (!outgoing_.wait_for_room_for_replies()) {
        return false;
      }
      if (!this_thread::stop_requested()) {
        outgoing_.request_taken();
        on_line(request);
      }
      return true;
    };
    while (const std::optional<std::string> bytes = ahead_.take()) {
      for (std::string_view rest = *bytes; !rest.empty();) {
        const size_t end = rest.find('\n');
        const std::string_view piece = rest.substr(0, end);
        if (!skipping && line.size() + piece.size() > kMaxRequestBytes) {
          refuse_long_line();
          skipping = true;
          std::string().swap(line);
        }
        if (!skipping) {
          line += piece;
        }
        if (end == std::string_view::npos) {
          break;
        }
        rest.remove_prefix(end + 1);
        if (!skipping && !take(line)) {
          outgoing_.left_requests(1 + ahead_.requests_left(rest));
          return;
        }
        if (this_thread::stop_requested()) {
          return;
        }
        line.clear();
        skipping = false;
      }
    }
    if (this_thread::stop_requested()) {
      return;
    }
    if (outgoing_.give_up_reader_if_behind()) {
      outgoing_.left_requests(ahead_.requests_left(line));
      return;
    }
    // The last request, without its line end.
    if (!skipping && !take(line)) {
      outgoing_.left_requests(1);
      return;
    }
    // Each request taken has its reply before the end of the input ends the program.
    outgoing_.wait_for_replies();
  }

  void refuse_long_line() {
    outgoing_.request_taken();
    send(
        reply_message(
            {}, fail(Json(fmt::format("invalid request: longer than {} bytes", kMaxRequestBytes)))),
        ChannelMessage::reply);
  }

  void write_lines() {
    while (const std::optional<std::string> line = outgoing_.pop()) {
      const std::string text = *line + '\n';
      for (std::string_view rest = text; !rest.empty();) {
        const std::string_view piece = rest.substr(0, kWritePieceBytes);
        // A reader that has gone loses the rest, and no further request is taken for it.
        if (!write_standard_output(piece)) {
          if (!this_thread::stop_requested()) {
            outgoing_.write_failed();
            ahead_.stop_taking();
          }
          return;
        }
        outgoing_.reader_took(piece.size());
        rest.remove_prefix(piece.size());
      }
    }
  }

  OutgoingLines outgoing_{kMaxQueuedEventBytes, kMaxQueuedReplyBytes, reader_pace()};
  InputAhead ahead_;
  // A thread of its own, so that a slow reader never holds up the engine's events.
  Thread writer_ = Thread::start_essential("murel-stdout", [this] { write_lines(); });
  Thread reader_;
  Thread taker_;
};

}  // namespace

Result<HostBackend> make_headless_backend() {
  Result<std::unique_ptr<WindowSystem>> windows = make_empty_windows();
  MUREL_TRY(windows);
  return HostBackend{std::move(*windows), std::make_unique<StandardChannel>()};
}

}  // namespace murel
