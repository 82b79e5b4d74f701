#include "base/scope_exit.h"
#include "base/thread.h"
#include "host/headless.h"
#include "outgoing_lines.h"
#include "pal/standard_streams.h"

namespace murel {
namespace {

// Far more than a reader that keeps up ever has waiting.
constexpr size_t kMaxQueuedEventBytes = size_t{4} * 1024 * 1024;
// A reader that reads gets the last lines; one that does not holds the exit no longer.
constexpr Duration kDrainPatience = 500ms;

class StandardChannel final : public MessageChannel {
 public:
  ~StandardChannel() override {
    outgoing_.close();
    (void)outgoing_.wait_until_drained(deadline_after(kDrainPatience));
    writer_.stop_and_join();
  }

  void start_receiving(std::function<void(std::string_view)> on_message,
                       std::function<void()> on_end) override {
    reader_ = Thread::start_essential("murel-stdin", [=] {
      const ScopeExit at_end(on_end);
      read_lines(on_message);
    });
  }

  void stop_receiving() override { reader_.stop_and_join(); }
  void send(std::string message, ChannelMessage kind) override {
    (void)outgoing_.push(std::move(message), kind);
  }

 private:
  static void read_lines(const std::function<void(std::string_view)>& on_line) {
    std::string line;
    while (const std::optional<std::string> bytes = read_standard_input()) {
      std::string_view rest = *bytes;
      for (size_t end = 0; (end = rest.find('\n')) != std::string_view::npos;) {
        on_line(line.append(rest.substr(0, end)));
        line.clear();
        rest.remove_prefix(end + 1);
      }
      line += rest;
    }
    if (!line.empty()) {
      on_line(line);
    }
  }

  OutgoingLines outgoing_{kMaxQueuedEventBytes};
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
