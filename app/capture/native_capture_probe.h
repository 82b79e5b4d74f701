// The capture's twin for diagnosis: reads the mouse in a window of its own, and measures how many
// samples arrive and how steadily they are passed on. Nothing reaches the engine. Any thread may
// use it.
#pragma once

#include "app/capture/cursor_confinement.h"
#include "app/capture/motion_sums.h"
#include "app/capture/raw_input.h"
#include "host/events.h"
#include "host/window.h"

namespace murel {

struct ProbeStartArgs {
  std::string mode{};
  std::optional<ClipRect> clip{};
  uint32_t flush_hz = 0;
  // Motion is counted, and not sent to the page.
  bool count_only = false;

  void describe(Fields& fields);
};

// What sending the motion events has cost.
struct EmitTimes {
  uint64_t count = 0;
  uint64_t total_us = 0;
  uint64_t longest_us = 0;

  void add(Duration duration);
  uint64_t average_us() const { return count > 0 ? total_us / count : 0; }
};

struct NativeProbeStats {
  CaptureMode mode = CaptureMode::off;
  SampleCounts samples{};
  uint64_t flush_ticks = 0;
  double achieved_hz = 0;
  EmitTimes emits{};
  CursorConfinement::Status confinement{};
  WindowId window = 0;
  WindowId foreground_window = 0;

  void describe(Fields& fields);
};

class NativeProbe {
 public:
  NativeProbe(PointerSystem& pointer, WindowManager& windows, EventSink& events);

  [[nodiscard]] Result<> open_window();
  // Stops a run that is going on.
  [[nodiscard]] Result<NativeProbeStats> start(const ProbeStartArgs& args);
  NativeProbeStats stop();
  // Frees the mouse without waiting for the threads; the next start or stop joins them.
  void force_release();
  NativeProbeStats stats() const;

 private:
  struct ProbeRun {
    Instant started = steady_now();
    RawInputWorker worker{};
    Thread flush{};
  };

  Result<> start_threads(CaptureMode mode, uint32_t flush_hz, bool count_only);
  void end_run();
  NativeProbeStats collect_stats() const;
  void flush_loop(uint32_t flush_hz, bool count_only, WindowId window);
  Duration emit_motion(uint32_t seq, const MotionBatch& batch);
  void emit_click(WindowId window);

  PointerSystem& pointer_;
  WindowManager& windows_;
  EventSink& events_;

  std::atomic<CaptureMode> mode_ = CaptureMode::off;
  std::atomic<uint64_t> flush_ticks_ = 0;
  // Releases of the left button that the page has not yet been told of.
  std::atomic<uint64_t> clicks_ = 0;
  mutable std::mutex emits_mutex_;
  EmitTimes emits_;
  MotionSums sums_{MotionSums::StillSamples::counted};
  CursorConfinement confinement_;
  RawInput raw_input_;

  // Neither thread takes this lock, so they can be joined under it.
  mutable std::mutex mutex_;
  WindowId window_ = 0;
  std::optional<ProbeRun> run_;
};

}  // namespace murel
