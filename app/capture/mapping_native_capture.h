// Captures the mouse for the play window. Motion goes to the engine in batches; buttons and wheel
// steps go to the page, which sends them on in order with the keys. Any thread may use it.
//
//   off ──start──▶ confined ◀──start──▶ raw        stop and force_release lead back to off
//                  (flush thread)       (flush thread and raw-input worker)
#pragma once

#include "app/capture/cursor_confinement.h"
#include "app/capture/motion_sums.h"
#include "app/capture/raw_input.h"
#include "host/events.h"
#include "host/window.h"

namespace murel {

class EngineHandle;

struct NativeCaptureStartArgs {
  std::string mode{};
  // In device pixels.
  std::optional<ClipRect> clip{};
  uint32_t flush_hz = 0;
  bool motion_to_webview = false;

  void describe(Fields& fields);
};

struct NativeCaptureStatus {
  CaptureMode mode = CaptureMode::off;
  SampleCounts samples{};
  uint64_t flush_emits = 0;
  CursorConfinement::Status confinement{};
  uint64_t raw_generation = 0;
  uint64_t registration_owner = 0;
  uint64_t detached_workers = 0;
  std::string last_unregister{};
  std::string last_force_release{};

  void describe(Fields& fields);
};

class NativeCapture {
 public:
  static constexpr Duration kSpinBeforeTick = 80us;

  NativeCapture(PointerSystem& pointer, WindowManager& windows, EventSink& events,
                EngineHandle& engine);

  // With the capture running, this changes its mode and settings.
  [[nodiscard]] Result<> start(const NativeCaptureStartArgs& args);
  void stop();
  // Frees the mouse without waiting for the threads; the next start or stop joins them.
  void force_release(std::string_view reason);
  NativeCaptureStatus status() const;

 private:
  struct Running {
    Thread flush{};
    std::optional<RawInputWorker> worker{};
  };

  Result<> start_afresh(WindowId window, CaptureMode mode, const std::optional<ClipRect>& clip);
  void switch_mode(WindowId window, CaptureMode mode, const std::optional<ClipRect>& clip);
  void stop_threads_and_release();
  void unwatch_page();
  void reap_detached();

  void on_sample(const RawMouseSample& sample);
  void emit_buttons(const RawMouseSample& sample);
  void flush_loop();

  WindowManager& windows_;
  EventSink& events_;
  EngineHandle& engine_;

  std::atomic<CaptureMode> mode_ = CaptureMode::off;
  std::atomic<uint32_t> flush_hz_ = 0;
  std::atomic<bool> motion_to_webview_ = false;
  std::atomic<uint64_t> flush_emits_ = 0;
  MotionSums sums_{MotionSums::StillSamples::ignored};
  CursorConfinement confinement_;
  RawInput raw_input_;

  // Neither kind of thread takes this lock, so they can be joined under it.
  mutable std::mutex mutex_;
  std::string last_force_release_;
  std::optional<Running> running_;
  // Asked to stop by a forced release, and not yet joined.
  std::optional<Running> detached_;
};

}  // namespace murel
