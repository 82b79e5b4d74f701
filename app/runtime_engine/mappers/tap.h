// Touches one point.
//
//   Sync          the finger follows the key
//   Interval      a tap at the press, and one in every interval while the key is held
//   SingleOnDown  a tap at the press
//   Single        a tap at the release of a short press
//   Long          once the key has been held for a while: a tap, or a finger until the release
#pragma once

#include "app/runtime_engine/mappers/mapper.h"

namespace murel::engine {

class TapMapper final : public Mapper {
 public:
  TapMapper(const TapMapping& config, EngineContext& context, OwnerKey owner);

  void press(const KeyIdentity& identity) override;
  void release(const KeyIdentity& identity) override;
  void reset() override;

 private:
  bool touch_down();
  void fire();
  void long_press_reached();

  const TapMapping config_;
  const Position point_;
  LeftButtonGate gate_{context_};
  std::optional<double> pressed_at_;
  bool long_press_down_ = false;
  // The repetition, or the wait for a long press.
  Timer hold_timer_{context_.rt};
  TimerGroup lifts_{context_.rt};
};

}  // namespace murel::engine
