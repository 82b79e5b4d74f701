#include "pal/outside_stops.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <csignal>

#include "base/thread.h"
#include "linux/descriptor.h"

namespace murel {
namespace {

constexpr std::array kStopSignals{SIGINT, SIGTERM};

sigset_t stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : kStopSignals) {
    sigaddset(&signals, signal);
  }
  return signals;
}

// A handler that runs inside whatever thread the signal lands on could do almost nothing safely;
// blocked everywhere, the signals wait in a descriptor that one thread reads like any other.
class SignalStops final : public OutsideStops {
 public:
  explicit SignalStops(OnStop on_stop) : on_stop_(std::move(on_stop)) {
    const sigset_t signals = stop_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signals_.reset(signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK));
    thread_ = Thread::start_essential(std::string(kOutsideStopsThread), [this] { take_signals(); });
  }

  ~SignalStops() override { thread_.stop_and_join(); }

  void stopped() override {}

 private:
  void take_signals() {
    bool told = false;
    for (;;) {
      pollfd ready{signals_.get(), POLLIN, 0};
      if (!wait_for_descriptors({&ready, 1}, kNever) || this_thread::stop_requested()) {
        return;
      }
      signalfd_siginfo taken{};
      while (TEMP_FAILURE_RETRY(read(signals_.get(), &taken, sizeof taken)) ==
             static_cast<ssize_t>(sizeof taken)) {
        if (!told) {
          told = true;
          const int signal = static_cast<int>(taken.ssi_signo);
          on_stop_({.cause = signal == SIGINT ? "SIGINT" : "SIGTERM", .exit_code = 128 + signal});
        }
      }
    }
  }

  const OnStop on_stop_;
  Descriptor signals_;
  Thread thread_;
};

}  // namespace

std::unique_ptr<OutsideStops> OutsideStops::take(OnStop on_stop) {
  return std::make_unique<SignalStops>(std::move(on_stop));
}

}  // namespace murel
