// Draws one straight line with one finger.
//
//   Instant        the press swipes and lifts
//   SwipeThenHold  the press swipes; the release lifts
//   HoldThenSwipe  the press touches the first point; the release swipes and lifts
#pragma once

#include "app/runtime_engine/mappers/mapper.h"

namespace murel::engine {

class SimpleSwipeMapper final : public Mapper {
 public:
  SimpleSwipeMapper(const SimpleSwipeMapping& config, EngineContext& context, OwnerKey owner);

  void press(const KeyIdentity& identity) override;
  void release(const KeyIdentity& identity) override;
  void reset() override;

 private:
  void plan_path();
  Position path_point(uint64_t index) const;
  void touch_first_point();
  void start();
  void step(uint64_t index);
  void lift();

  const SimpleSwipeMapping config_;
  const uint64_t point_count_;
  LeftButtonGate gate_{context_};
  Position from_;
  Position to_;
  bool active_ = false;
  Timer step_timer_{context_.rt};
};

}  // namespace murel::engine
