// What the engine core adds to a player's input, beside the cost of waking a thread at all.
#include <atomic>
#include <cstdlib>
#include <new>

#include "app/runtime_engine/engine.h"
#include "base/log.h"
#include "base/queue.h"
#include "base/thread.h"
#include "bench/support/report.h"
#include "tests/support/engine_player/profiles.h"

namespace {
std::atomic<uint64_t> allocations = 0;
}

void* operator new(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* const memory = std::malloc(size)) {
    return memory;
  }
  throw std::bad_alloc();
}
// Not inlined, or the compiler sees `new` paired with `free`.
[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, size_t /*size*/) noexcept {
  std::free(memory);
}

namespace murel::bench {
namespace {

constexpr int kSamples = 100'000;

// An engine on the real clock, whose reports only note the time.
class Rig final : private engine::EngineOutput {
 public:
  explicit Rig(int mapping_count) {
    std::string mappings =
        "{'mappingType':'Aiming','shortcut':['KEYCODE_GRAVE'],'position':[50,50],'radius':20,"
        "'hasBoundary':true,'sensitivity':[1,1],'autoRelease':true,'autoReleaseDelay':500},";
    for (int i = 1; i < mapping_count; ++i) {
      mappings +=
          fmt::format("{{'mappingType':'Tap','shortcut':['KEYCODE_{}'],'position':[10,20]}},", i);
    }
    engine_.load_payload(engine::load_payload_from_json(test::profile_of(mappings)).value());
  }

  void key(const std::string& name, bool down) {
    if (down) {
      engine_.key_down(name, engine::InputSource::keyboard);
    } else {
      engine_.key_up(name, engine::InputSource::keyboard);
    }
  }

  void motion() {
    engine_.motion({7, 3});
    engine_.run_due_timers();
  }

  // In microseconds, from an input to its last report.
  template <class Input>
  double median_time_of(Input input) {
    Samples samples;
    for (int i = 0; i < kSamples; ++i) {
      const Instant start = steady_now();
      input(i);
      if (reported_ < start) {
        fatal("an input gave no report");
      }
      samples.add(reported_ - start);
    }
    return samples.percentile(0.5);
  }

 private:
  void send(const TouchReport& /*report*/) override { reported_ = steady_now(); }
  void report_aiming(bool /*on*/) override {}
  void report_recoil(const std::optional<engine::RecoilReport>& /*report*/) override {}
  void place_cursor(engine::Position /*point*/) override {}
  bool is_tracing() const override { return false; }
  void trace_mapper_event(std::string_view, engine::OwnerKey, const Json&) override {}

  Instant reported_;
  engine::Rt rt_{[] { return as_millis(steady_now().time_since_epoch()); }, 1};
  engine::Engine engine_{rt_, *this};
};

// From a push until a thread that was asleep on the queue has the item.
double median_hand_off() {
  Queue<Instant> queue;
  Samples samples;
  Thread receiver = Thread::start_essential("bench-receiver", [&] {
    while (const std::optional<Instant> sent = queue.pop()) {
      samples.add(steady_now() - *sent);
    }
  });
  for (int i = 0; i < 5000; ++i) {
    this_thread::sleep_for(100us);
    queue.push(steady_now());
  }
  queue.close();
  receiver.join();
  return samples.percentile(0.5);
}

double median_key_edge(int mapping_count) {
  Rig rig(mapping_count);
  const std::string key = "KEYCODE_5";
  return rig.median_time_of([&](int i) { rig.key(key, i % 2 == 0); });
}

void run() {
  const double hand_off = median_hand_off();
  const std::string basis = fmt::format("a fifth of a thread hand-off of {:.1f} µs", hand_off);
  const double among_ten = median_key_edge(10);
  report("engine: key edge to report, median", among_ten, hand_off / 5, "µs", basis);
  report("engine: key edge among 1,000 mappings, median", median_key_edge(1000), 2 * among_ten,
         "µs", "twice that among 10");

  Rig rig(10);
  rig.key("KEYCODE_GRAVE", true);
  rig.key("KEYCODE_GRAVE", false);
  report("engine: motion step to report, median", rig.median_time_of([&](int) { rig.motion(); }),
         hand_off / 5, "µs", basis);
  const uint64_t before = allocations;
  for (int i = 0; i < kSamples; ++i) {
    rig.motion();
  }
  report("engine: allocations in 100,000 motion steps", static_cast<double>(allocations - before),
         0, "", "none");
}

}  // namespace
}  // namespace murel::bench

int main() { murel::bench::run(); }
