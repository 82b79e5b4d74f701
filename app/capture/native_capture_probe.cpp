#include "app/capture/native_capture_probe.h"

#include <algorithm>

#include "app/capture/pacer.h"

namespace murel {
namespace {

constexpr uint32_t kLeastFlushHz = 30;
constexpr uint32_t kMostFlushHz = 8000;
// The probe shows the best that the machine can do, whatever that costs.
constexpr Duration kSpinBeforeTick = 1ms;

// Logs the figures of the last few seconds.
class Heartbeat {
 public:
  void count_tick() { ++ticks_; }
  void count_emit(Duration duration) { emits_.add(duration); }

  void log_if_due(Instant now) {
    if (now - last_ < kInterval) {
      return;
    }
    kProbeLog.info("probe flush heartbeat t_s={} emits={} emit_us_avg={} emit_us_max={} tick_hz={}",
                   as_seconds(now - started_), emits_.count, emits_.average_us(), emits_.longest_us,
                   static_cast<double>(ticks_) / as_seconds(now - last_));
    last_ = now;
    ticks_ = 0;
    emits_ = {};
  }

 private:
  static constexpr Duration kInterval = 2s;

  const Instant started_ = steady_now();
  Instant last_ = started_;
  uint64_t ticks_ = 0;
  EmitTimes emits_;
};

struct NativeProbeMotion {
  uint32_t seq = 0;
  MotionBatch batch{};
  SampleCounts samples{};
  uint64_t warps = 0;

  void describe(Fields& fields) {
    fields.add("seq", seq);
    fields.flatten(batch);
    fields.computed("emitTsMs", capture_timestamp_ms());
    fields.add("wmInputTotal", samples.total);
    fields.add("absDropped", samples.absolute);
    fields.add("warps", warps);
  }
};

// Where the left button was let go, in device pixels from the client area's top left corner.
struct NativeProbeClick {
  int64_t x = 0;
  int64_t y = 0;

  void describe(Fields& fields) {
    fields.add("x", x);
    fields.add("y", y);
  }
};

}  // namespace

void ProbeStartArgs::describe(Fields& fields) {
  fields.record("ProbeStartArgs");
  fields.required("mode", mode);
  fields.add("clip", clip);
  fields.required("flushHz", flush_hz);
  fields.add("countOnly", count_only).null_keeps_default();
}

void EmitTimes::add(Duration duration) {
  const auto micros = static_cast<uint64_t>(whole_micros(duration));
  ++count;
  total_us += micros;
  longest_us = std::max(longest_us, micros);
}

void NativeProbeStats::describe(Fields& fields) {
  fields.computed("active", mode != CaptureMode::off);
  fields.add("mode", mode);
  fields.flatten(samples);
  fields.add("flushTicks", flush_ticks);
  fields.add("flushEmits", emits.count);
  // Emitting an event cannot fail.
  fields.computed("emitErrors", 0);
  fields.add("achievedHz", achieved_hz);
  fields.add("emitUsMax", emits.longest_us);
  fields.computed("emitUsAvg", emits.average_us());
  fields.flatten(confinement);
  fields.computed("foreground", window != 0 && foreground_window == window);
  fields.computed("hwnd", static_cast<int64_t>(window));
  fields.computed("foregroundHwnd", static_cast<int64_t>(foreground_window));
}

NativeProbe::NativeProbe(PointerSystem& pointer, WindowManager& windows, EventSink& events)
    : pointer_(pointer),
      windows_(windows),
      events_(events),
      confinement_(pointer, kProbeVoice),
      raw_input_(pointer,
                 {.voice = kProbeVoice,
                  .window_class = "MurelRawInput",
                  .thread_name = "native-probe-rawinput",
                  .up_message = "probe raw-input window + registration up"},
                 [this](const RawMouseSample& sample) {
                   if (mode_ != CaptureMode::off) {
                     sums_.add(sample);
                     if ((sample.button_flags & RawMouseSample::up_flag(0)) != 0) {
                       ++clicks_;
                     }
                   }
                 }) {}

Result<> NativeProbe::open_window() {
  if (const std::shared_ptr<Window> window = windows_.find_window(kProbeWindow)) {
    const Result<> focused = window->focus();
    return focused ? focused : fail("probe_focus_failed: {}", focused.error());
  }
  const auto created = windows_.create_window({.label = std::string(kProbeWindow),
                                               .title = "Murel Native Capture Probe (Phase 0)",
                                               .size = {1000, 760},
                                               .minimum_size = {480, 400},
                                               .decorated = true,
                                               .visible = true});
  if (!created) {
    return fail("probe_open_failed: {}", created.error());
  }
  kProbeLog.info("native-capture probe window opened");
  return {};
}

Result<NativeProbeStats> NativeProbe::start(const ProbeStartArgs& args) {
  const std::optional<CaptureMode> mode = start_mode_from_name(args.mode);
  if (!mode) {
    return fail("probe_bad_mode: {}", args.mode);
  }
  if (mode == CaptureMode::confined && !args.clip) {
    return fail("probe_state1_needs_clip");
  }
  const std::lock_guard lock(mutex_);
  end_run();
  const std::shared_ptr<Window> window = windows_.find_window(kProbeWindow);
  if (!window) {
    return fail("probe_window_not_open");
  }
  window_ = window->native_handle();
  sums_.reset();
  confinement_.reset_counters();
  flush_ticks_ = 0;
  clicks_ = 0;
  emits_ = {};
  mode_ = *mode;
  confinement_.confine(window_, *mode, args.clip);
  const uint32_t flush_hz = std::clamp(args.flush_hz, kLeastFlushHz, kMostFlushHz);
  if (const Result<> started = start_threads(*mode, flush_hz, args.count_only); !started) {
    end_run();
    return fail(started.error());
  }
  kProbeLog.info("native-capture probe started mode={} flush_hz={} count_only={}", args.mode,
                 flush_hz, args.count_only);
  return collect_stats();
}

Result<> NativeProbe::start_threads(CaptureMode mode, uint32_t flush_hz, bool count_only) {
  run_ = ProbeRun{};
  if (mode == CaptureMode::raw) {
    Result<RawInputWorker> worker = raw_input_.spawn_worker(window_);
    if (!worker) {
      return fail("probe_rawinput_thread_failed: {}", worker.error());
    }
    run_->worker = std::move(*worker);
  }
  Result<Thread> flush = Thread::start("native-probe-flush", [=, this, window = window_] {
    flush_loop(flush_hz, count_only, window);
  });
  if (!flush) {
    return fail("probe_thread_spawn_failed: {}", flush.error());
  }
  run_->flush = std::move(*flush);
  return {};
}

NativeProbeStats NativeProbe::stop() {
  const std::lock_guard lock(mutex_);
  end_run();
  return collect_stats();
}

void NativeProbe::end_run() {
  mode_ = CaptureMode::off;
  run_.reset();
  confinement_.release();
  kProbeLog.info("native-capture probe stopped");
}

void NativeProbe::force_release() {
  const std::lock_guard lock(mutex_);
  mode_ = CaptureMode::off;
  if (run_) {
    run_->flush.request_stop();
    run_->worker.thread.request_stop();
  }
  raw_input_.sweep("force-release");
  confinement_.release();
  window_ = 0;
  kProbeLog.info("native-capture probe force-released");
}

NativeProbeStats NativeProbe::stats() const {
  const std::lock_guard lock(mutex_);
  return collect_stats();
}

NativeProbeStats NativeProbe::collect_stats() const {
  NativeProbeStats stats{.mode = mode_,
                         .samples = sums_.counts(),
                         .flush_ticks = flush_ticks_,
                         .confinement = confinement_.status(),
                         .window = window_,
                         .foreground_window = pointer_.foreground_window()};
  if (const double seconds = run_ ? as_seconds(steady_now() - run_->started) : 0; seconds > 0) {
    stats.achieved_hz = static_cast<double>(stats.flush_ticks) / seconds;
  }
  const std::lock_guard lock(emits_mutex_);
  stats.emits = emits_;
  return stats;
}

void NativeProbe::flush_loop(uint32_t flush_hz, bool count_only, WindowId window) {
  Pacer pacer(deadline_after(period_of(flush_hz)), kSpinBeforeTick);
  Heartbeat heartbeat;
  uint32_t seq = 0;
  while (const std::optional<Instant> due = pacer.wait_for_tick(flush_hz)) {
    ++flush_ticks_;
    heartbeat.count_tick();
    // Before the cursor may be put back in the middle.
    if (clicks_.exchange(0) > 0) {
      emit_click(window);
    }
    confinement_.maintain(*due);
    const MotionBatch batch = sums_.take();
    if (batch.is_empty()) {
      continue;
    }
    if (!count_only) {
      heartbeat.count_emit(emit_motion(++seq, batch));
    }
    heartbeat.log_if_due(*due);
  }
}

Duration NativeProbe::emit_motion(uint32_t seq, const MotionBatch& batch) {
  const Json payload = to_json(NativeProbeMotion{seq, batch, sums_.counts(), confinement_.warps()});
  const Instant start = steady_now();
  events_.emit_to(kProbeWindow, "murel://native-probe-motion", payload);
  const Duration taken = steady_now() - start;
  const std::lock_guard lock(emits_mutex_);
  emits_.add(taken);
  return taken;
}

// The captured mouse's clicks reach no window, so the page hears where the cursor was let go, and
// its Stop button can still be clicked.
void NativeProbe::emit_click(WindowId window) {
  const std::optional<ScreenPoint> point = pointer_.position();
  const std::optional<ScreenRect> area = pointer_.client_area(window);
  if (point && area) {
    const NativeProbeClick click{int64_t{point->x} - area->left, int64_t{point->y} - area->top};
    events_.emit_to(kProbeWindow, "murel://native-probe-click", to_json(click));
  }
}

}  // namespace murel
