// A running engine that is aiming at one touch coordinate for each count of the mouse, so that its
// finger shows exactly how much motion has arrived.
#pragma once

#include <atomic>

#include "app/runtime_engine/engine_handle.h"
#include "pal/pointer.h"

namespace murel::test {

class AimingEngine {
 public:
  explicit AimingEngine(EventSink& events);

  EngineHandle& handle() { return handle_; }
  void toggle_aiming();
  // The sums so far; each must stay below 16,000 in size.
  ScreenPoint motion() const { return motion_; }

 private:
  std::atomic<ScreenPoint> motion_ = ScreenPoint{};
  RuntimePerfLog perf_log_{std::nullopt};
  EngineHandle handle_;
};

}  // namespace murel::test
