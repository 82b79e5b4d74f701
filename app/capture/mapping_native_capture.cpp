#include "app/capture/mapping_native_capture.h"

#include <algorithm>
#include <array>

#include "app/capture/pacer.h"
#include "app/runtime_engine/engine_handle.h"

namespace murel {
namespace {

constexpr uint32_t kLeastFlushHz = 30;
constexpr uint32_t kMostFlushHz = 1000;
// The page's number for each of a sample's buttons: it counts the middle one before the right.
constexpr std::array<int, 5> kPageButtons{0, 2, 1, 3, 4};
// One notch towards the user, as a browser reports it.
constexpr double kPageWheelNotch = 100;

struct MotionEvent {
  uint32_t seq = 0;
  MotionBatch batch{};

  void describe(Fields& fields) {
    fields.add("seq", seq);
    fields.flatten(batch);
    fields.computed("source", "rawinput");
    fields.computed("timestampMs", capture_timestamp_ms());
  }
};

}  // namespace

void NativeCaptureStartArgs::describe(Fields& fields) {
  fields.record("NativeCaptureStartArgs");
  fields.required("mode", mode);
  fields.add("clip", clip);
  fields.required("flushHz", flush_hz);
  fields.add("motionToWebview", motion_to_webview);
}

void NativeCaptureStatus::describe(Fields& fields) {
  fields.computed("active", mode != CaptureMode::off);
  fields.add("mode", mode);
  fields.flatten(samples);
  fields.add("flushEmits", flush_emits);
  // Emitting an event cannot fail.
  fields.computed("emitErrors", 0);
  fields.flatten(confinement);
  fields.add("rawGen", raw_generation);
  fields.add("rawRegOwnerGen", registration_owner);
  fields.add("detachedRawWorkers", detached_workers);
  fields.add("lastUnregister", last_unregister);
  fields.add("lastForceRelease", last_force_release);
}

NativeCapture::NativeCapture(PointerSystem& pointer, WindowManager& windows, EventSink& events,
                             EngineHandle& engine)
    : windows_(windows),
      events_(events),
      engine_(engine),
      confinement_(pointer, kCaptureVoice),
      raw_input_(pointer,
                 {.voice = kCaptureVoice,
                  .window_class = "MurelNatCapt",
                  .thread_name = "mapping-native-rawinput-{}",
                  .up_message = "native-capture raw-input window up"},
                 [this](const RawMouseSample& sample) { on_sample(sample); }) {}

Result<> NativeCapture::start(const NativeCaptureStartArgs& args) {
  const std::optional<CaptureMode> mode = start_mode_from_name(args.mode);
  if (!mode) {
    return fail("native_capture_bad_mode: {}", args.mode);
  }
  // Before the look-up: a window that goes after it has its forced release after this start.
  const std::lock_guard lock(mutex_);
  const std::shared_ptr<Window> window = windows_.find_window(kMappingWindow);
  if (!window) {
    return fail("mapping_window_not_open");
  }
  reap_detached();
  flush_hz_ = std::clamp(args.flush_hz, kLeastFlushHz, kMostFlushHz);
  motion_to_webview_ = args.motion_to_webview;
  if (running_) {
    switch_mode(window->native_handle(), *mode, args.clip);
    return {};
  }
  const Result<> started = start_afresh(window->native_handle(), *mode, args.clip);
  if (started) {
    kCaptureLog.info("native-capture started mode={} flush_hz={}", args.mode, flush_hz_.load());
    // With the mouse held, the page gets no input whose loss would show that it hangs.
    window->watch_page(true);
  } else {
    stop_threads_and_release();
  }
  return started;
}

Result<> NativeCapture::start_afresh(WindowId window, CaptureMode mode,
                                     const std::optional<ClipRect>& clip) {
  sums_.reset();
  confinement_.reset_counters();
  flush_emits_ = 0;
  mode_ = mode;
  confinement_.confine(window, mode, clip);
  running_ = Running{};
  if (mode == CaptureMode::raw) {
    Result<RawInputWorker> worker = raw_input_.spawn_worker(window);
    if (!worker) {
      return fail("native_capture_rawinput_thread_failed: {}", worker.error());
    }
    running_->worker = std::move(*worker);
  }
  Result<Thread> flush = Thread::start("mapping-native-flush", [this] { flush_loop(); });
  if (!flush) {
    return fail("native_capture_thread_spawn_failed: {}", flush.error());
  }
  running_->flush = std::move(*flush);
  return {};
}

void NativeCapture::switch_mode(WindowId window, CaptureMode mode,
                                const std::optional<ClipRect>& clip) {
  const bool changed = mode_.exchange(mode) != mode;
  if (changed) {
    sums_.take();
    if (mode == CaptureMode::confined) {
      running_->worker.reset();
      raw_input_.sweep("mode-switch-sweep");
    } else if (Result<RawInputWorker> worker = raw_input_.spawn_worker(window); worker) {
      running_->worker = std::move(*worker);
    } else {
      kCaptureLog.warn("native-capture rawinput thread spawn failed: {}", worker.error());
    }
    kCaptureLog.info("native-capture mode switched mode={}", name_of(mode));
  }
  confinement_.confine(window, mode, clip);
  if (changed && mode == CaptureMode::confined) {
    // The cursor comes back where the phone shows its own.
    const auto [x, y] = engine_.take_cursor_hint().value_or(engine::kScreenMiddle);
    confinement_.place_cursor(x, y);
  }
}

void NativeCapture::stop() {
  const std::lock_guard lock(mutex_);
  const bool was_running = running_.has_value();
  stop_threads_and_release();
  if (was_running) {
    kCaptureLog.info("native-capture stopped");
  }
}

void NativeCapture::stop_threads_and_release() {
  unwatch_page();
  mode_ = CaptureMode::off;
  running_.reset();
  reap_detached();
  raw_input_.sweep("stop-sweep");
  confinement_.release();
}

void NativeCapture::force_release(std::string_view reason) {
  const std::lock_guard lock(mutex_);
  mode_ = CaptureMode::off;
  // Stop first, sweep after: a worker that registers in between would keep the registration past
  // this call and, since it belongs to the process, remove the next holder's when it ends.
  if (running_) {
    detached_ = std::exchange(running_, std::nullopt);
    detached_->flush.request_stop();
    if (detached_->worker) {
      detached_->worker->thread.request_stop();
    }
  }
  raw_input_.sweep("force-release");
  confinement_.release();
  unwatch_page();
  last_force_release_ = reason;
  kCaptureLog.info("native-capture force-released reason={}", reason);
}

void NativeCapture::unwatch_page() {
  if (const std::shared_ptr<Window> window = windows_.find_window(kMappingWindow)) {
    window->watch_page(false);
  }
}

void NativeCapture::reap_detached() {
  if (detached_ && detached_->worker) {
    detached_->worker->thread.join();
    kCaptureLog.info("native-capture reaped detached raw-input worker gen={}",
                     detached_->worker->generation);
  }
  detached_.reset();
}

NativeCaptureStatus NativeCapture::status() const {
  const std::lock_guard lock(mutex_);
  return {.mode = mode_,
          .samples = sums_.counts(),
          .flush_emits = flush_emits_,
          .confinement = confinement_.status(),
          .raw_generation = running_ && running_->worker ? running_->worker->generation : 0,
          .registration_owner = raw_input_.owner_generation(),
          .detached_workers = detached_ && detached_->worker ? 1U : 0U,
          .last_unregister = raw_input_.last_unregister(),
          .last_force_release = last_force_release_};
}

void NativeCapture::on_sample(const RawMouseSample& sample) {
  if (mode_ == CaptureMode::off) {
    return;
  }
  sums_.add(sample);
  if (sample.button_flags != 0) {
    emit_buttons(sample);
  }
}

void NativeCapture::emit_buttons(const RawMouseSample& sample) {
  const auto emit = [this](std::string_view event, Json::Object members) {
    members.emplace_back("timestampMs", capture_timestamp_ms());
    events_.emit_to(kMappingWindow, event, Json::object_in_order(std::move(members)));
  };
  for (int i = 0; i < std::ssize(kPageButtons); ++i) {
    if ((sample.button_flags & RawMouseSample::down_flag(i)) != 0) {
      emit("murel://mapping-native-button", {{"type", "down"}, {"button", kPageButtons[i]}});
    }
    if ((sample.button_flags & RawMouseSample::up_flag(i)) != 0) {
      emit("murel://mapping-native-button", {{"type", "up"}, {"button", kPageButtons[i]}});
    }
  }
  if ((sample.button_flags & RawMouseSample::kWheelFlag) != 0 && sample.wheel_delta != 0) {
    const double notches = static_cast<double>(sample.wheel_delta) / RawMouseSample::kWheelNotch;
    emit("murel://mapping-native-wheel", {{"deltaY", -notches * kPageWheelNotch}});
  }
}

void NativeCapture::flush_loop() {
  Pacer pacer(steady_now(), kSpinBeforeTick);
  if (!pacer.is_high_resolution()) {
    kCaptureLog.warn("high-resolution waitable timer unavailable; using sleep fallback");
  }
  uint32_t seq = 0;
  while (const std::optional<Instant> due = pacer.wait_for_tick(flush_hz_)) {
    // The motion first: looking after the cursor costs a round trip to the system.
    if (const MotionBatch batch = sums_.take(); mode_ == CaptureMode::raw && !batch.is_empty()) {
      ++flush_emits_;
      if (motion_to_webview_ || !engine_.push_motion(batch.dx, batch.dy)) {
        events_.emit_to(kMappingWindow, "murel://mapping-native-motion",
                        to_json(MotionEvent{++seq, batch}));
      }
    }
    confinement_.maintain(*due);
  }
}

}  // namespace murel
