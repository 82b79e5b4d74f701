// A gaming mouse at 8 kHz for a minute, from the platform's seam to the engine's touch reports.
#include <ctime>

#include "app/capture/mapping_native_capture.h"
#include "app/capture/pacer.h"
#include "bench/support/report.h"
#include "tests/support/mouse/aiming_engine.h"
#include "tests/support/mouse/any_window.h"
#include "tests/support/mouse/simulated_pointer.h"

namespace murel::bench {
namespace {

constexpr uint32_t kMouseHz = 8000;
constexpr uint32_t kFlushHz = 1000;

struct NoPages final : EventSink {
  void emit(std::string_view, const Json&) override {}
  void emit_to(std::string_view, std::string_view, const Json&) override {}
};

double cpu_seconds(clockid_t clock) {
  timespec time{};
  clock_gettime(clock, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

class Rig {
 public:
  Rig() {
    if (!capture_.start({"state2", {}, kFlushHz})) {
      fatal("the capture did not start");
    }
    while (!pointer_.send({})) {
      this_thread::sleep_for(1ms);
    }
  }

  // To and fro, by an amount that does not cancel out.
  void move_mouse(Duration duration) {
    PreciseTimer timer;
    const Instant start = steady_now();
    for (int i = 0; i < duration / period_of(kMouseHz); ++i) {
      timer.wait_until(start + i * period_of(kMouseHz));
      const RawMouseSample sample{.dx = i / 1000 % 2 == 0 ? 3 : -3, .dy = i % 100 == 0 ? 1 : 0};
      pointer_.send(sample);
      sent_ = {sent_.x + sample.dx, sent_.y + sample.dy};
    }
  }

  // A queue that had grown would take long to empty.
  Duration wait_for_last_count() const {
    const Instant start = steady_now();
    while (counts_missing() > 0 && steady_now() - start < 5s) {
      this_thread::sleep_for(100us);
    }
    return steady_now() - start;
  }

  int counts_missing() const {
    const ScreenPoint arrived = engine_.motion();
    return std::abs(sent_.x - arrived.x) + std::abs(sent_.y - arrived.y);
  }

 private:
  NoPages events_;
  test::SimulatedPointer pointer_;
  test::AnyWindow windows_{test::SimulatedPointer::kWindow};
  test::AimingEngine engine_{events_};
  NativeCapture capture_{pointer_, windows_, events_, engine_.handle()};
  ScreenPoint sent_;
};

void measure_throughput(Rig& rig) {
  // This thread stands for the mouse, whose work a player's processor does not do.
  const auto cpu_used = [] {
    return cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
  };
  const double before = cpu_used();
  rig.move_mouse(60s);
  const double share = (cpu_used() - before) / 60 * 100;
  report("capture: last count reaches the engine after", as_millis(rig.wait_for_last_count()), 5,
         "ms", "five flush ticks: no queue has grown");
  report("capture: counts lost in a minute at 8 kHz", rig.counts_missing(), 0, "", "none");
  report("capture: processor use at 8 kHz", share, 15, "%", "of one core");
}

// The flush loop's pacer beside a bare timed wait, while the mouse goes on moving.
void measure_lateness(Rig& rig) {
  Samples paced;
  Samples bare;
  {
    const Thread pacing = Thread::start_essential("bench-pacer", [&] {
      Pacer pacer(steady_now(), NativeCapture::kSpinBeforeTick);
      while (const std::optional<Instant> due = pacer.wait_for_tick(kFlushHz)) {
        paced.add(steady_now() - *due);
      }
    });
    const Thread waiting = Thread::start_essential("bench-bare", [&] {
      TickSchedule schedule(steady_now());
      while (!this_thread::stop_requested()) {
        const Instant due = schedule.next_tick(steady_now(), period_of(kFlushHz));
        std::this_thread::sleep_until(due);
        bare.add(steady_now() - due);
      }
    });
    rig.move_mouse(10s);
  }
  report("capture: flush tick's lateness, p99", paced.percentile(0.99), bare.percentile(0.99), "µs",
         "that of a bare timed wait");
}

}  // namespace
}  // namespace murel::bench

int main() {
  murel::bench::Rig rig;
  murel::bench::measure_throughput(rig);
  murel::bench::measure_lateness(rig);
}
