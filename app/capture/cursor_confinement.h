// Keeps the cursor inside a window while that moves, is resized or loses its clip. Any thread may
// use it; after release() nothing clips again, even a tick that was already under way.
#pragma once

#include <mutex>

#include "app/capture/capture_mode.h"
#include "app/capture/log.h"
#include "app/capture/rectangles.h"
#include "base/time.h"

namespace murel {

class CursorConfinement {
 public:
  struct Status {
    uint64_t warps = 0;
    // Of a clip that the system or another program had changed.
    uint64_t reclips = 0;
    std::optional<ScreenRect> expected{};
    std::optional<ScreenRect> actual{};

    void describe(Fields& fields);
  };

  CursorConfinement(PointerSystem& pointer, CaptureVoice voice)
      : pointer_(pointer), voice_(voice) {}

  // `clip`, in device pixels, counts only in the mode `confined`; otherwise it is the whole window.
  void confine(WindowId window, CaptureMode mode, const std::optional<ClipRect>& clip);
  void release();
  void reset_counters();

  // For each tick of a flush loop.
  void maintain(Instant now);
  // In percent of the rectangle.
  void place_cursor(double x, double y);

  Status status() const;
  uint64_t warps() const;

 private:
  std::optional<ScreenRect> target_rect() const;
  void reclip();
  void keep_off_edges();

  PointerSystem& pointer_;
  const CaptureVoice voice_;
  mutable std::mutex mutex_;
  WindowId window_ = 0;
  CaptureMode mode_ = CaptureMode::off;
  std::optional<ClipRect> clip_;  // At the standard DPI.
  ScreenRect expected_;
  Instant last_check_;
  uint64_t warps_ = 0;
  uint64_t reclips_ = 0;
};

}  // namespace murel
