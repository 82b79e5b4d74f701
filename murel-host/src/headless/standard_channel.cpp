#include "base/scope_exit.h"
#include "base/thread.h"
#include "host/headless.h"
#include "messages.h"
#include "outgoing_lines.h"
#include "pal/standard_streams.h"

namespace murel {
namespace {

// Far more than a reader that keeps up ever has waiting.
constexpr size_t kMaxQueuedEventBytes = size_t{4} * 1024 * 1024;
// Beyond this, no further request is taken until the reader of standard output catches up. Any
// one reply still goes out whole, however large.
constexpr size_t kMaxQueuedReplyBytes = size_t{4} * 1024 * 1024;
// A reader that reads gets the last lines; one that does not holds the exit no longer.
constexpr Duration kDrainPatience = 500ms;
// Far above the largest request that a page sends. A longer line is refused as soon as it is seen
// to be too long, and the rest of it is read past, not held.
constexpr size_t kMaxRequestBytes = size_t{16} * 1024 * 1024;

class StandardChannel final : public MessageChannel {
 public:
  ~StandardChannel() override {
    outgoing_.close();
    (void)outgoing_.wait_until_drained(deadline_after(kDrainPatience));
    writer_.stop_and_join();
  }

  void start_receiving(std::function<void(std::string_view)> on_message,
                       std::function<void()> on_end) override {
    reader_ = Thread::start_essential("murel-stdin", [this, on_message, on_end] {
      const ScopeExit at_end(on_end);
      read_lines(on_message);
    });
  }

  void stop_receiving() override { reader_.stop_and_join(); }
  void send(std::string message, ChannelMessage kind) override {
    (void)outgoing_.push(std::move(message), kind);
  }

 private:
  void read_lines(const std::function<void(std::string_view)>& on_line) {
    std::string line;
    bool skipping = false;
    while (const std::optional<std::string> bytes = read_standard_input()) {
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
        if (!skipping) {
          outgoing_.wait_for_room_for_replies();
          if (this_thread::stop_requested()) {
            return;
          }
          on_line(line);
        }
        line.clear();
        skipping = false;
      }
    }
    if (!line.empty()) {
      on_line(line);
    }
  }

  void refuse_long_line() {
    send(
        reply_message(
            {}, fail(Json(fmt::format("invalid request: longer than {} bytes", kMaxRequestBytes)))),
        ChannelMessage::reply);
  }

  OutgoingLines outgoing_{kMaxQueuedEventBytes, kMaxQueuedReplyBytes};
  // A thread of its own, so that a slow reader never holds up the engine's events.
  Thread writer_ = Thread::start_essential("murel-stdout", [this] {
    while (const std::optional<std::string> message = outgoing_.pop()) {
      // A reader that has gone loses the rest; the queue still drains.
      (void)write_standard_output(*message + '\n');
    }
  });
  Thread reader_;
};

}  // namespace

Result<HostBackend> make_headless_backend() {
  Result<std::unique_ptr<WindowSystem>> windows = make_empty_windows();
  MUREL_TRY(windows);
  return HostBackend{std::move(*windows), std::make_unique<StandardChannel>()};
}

}  // namespace murel
