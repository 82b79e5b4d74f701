#include "pal/outside_stops.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

#include "base/log.h"
#include "base/thread.h"
#include "linux/descriptor.h"

namespace murel {
namespace {

constexpr std::array kStopSignals{SIGINT, SIGTERM};

// Written only by the handler, which has no other way to its object.
std::atomic<int> g_signal_pipe = -1;
static_assert(std::atomic<int>::is_always_lock_free);

// Runs on whichever thread the signal lands on, so it does nothing but what a handler may.
void on_stop_signal(int signal) {
  const int saved = errno;
  const auto number = static_cast<unsigned char>(signal);
  (void)!write(g_signal_pipe.load(), &number, 1);
  errno = saved;
}

sigset_t stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : kStopSignals) {
    sigaddset(&signals, signal);
  }
  return signals;
}

void handle_stop_signals(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal : kStopSignals) {
    sigaction(signal, &action, nullptr);
  }
}

// Blocked in every thread that this program starts, a signal lands on this object's thread, which
// unblocks it, and breaks no other thread's wait. A library's thread that unblocks every signal may
// take one too: the handler only writes its number into a pipe, which this thread reads.
class SignalStops final : public OutsideStops {
 public:
  explicit SignalStops(OnStop on_stop) : on_stop_(std::move(on_stop)) {
    std::array<int, 2> ends{-1, -1};
    if (pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
      fatal(fmt::format("no pipe for the stop signals: {}", OsError::last().text()));
    }
    reading_.reset(ends[0]);
    writing_.reset(ends[1]);
    g_signal_pipe = writing_.get();
    const sigset_t signals = stop_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    handle_stop_signals(&on_stop_signal);
    thread_ = Thread::start_essential(std::string(kOutsideStopsThread), [this] { take_signals(); });
  }

  ~SignalStops() override {
    thread_.stop_and_join();
    // Before the pipe closes, and its number goes to some other file.
    handle_stop_signals(SIG_IGN);
    g_signal_pipe = -1;
  }

  void stopped() override {}

 private:
  void take_signals() {
    const sigset_t signals = stop_signals();
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    bool told = false;
    for (;;) {
      pollfd ready{reading_.get(), POLLIN, 0};
      if (!wait_for_descriptors({&ready, 1}, kNever) || this_thread::stop_requested()) {
        return;
      }
      unsigned char signal = 0;
      while (TEMP_FAILURE_RETRY(read(reading_.get(), &signal, 1)) == 1) {
        if (!told) {
          told = true;
          on_stop_({.cause = signal == SIGINT ? "SIGINT" : "SIGTERM", .exit_code = 128 + signal});
        }
      }
    }
  }

  const OnStop on_stop_;
  Descriptor reading_;
  Descriptor writing_;
  Thread thread_;
};

}  // namespace

std::unique_ptr<OutsideStops> OutsideStops::take(OnStop on_stop) {
  return std::make_unique<SignalStops>(std::move(on_stop));
}

}  // namespace murel
