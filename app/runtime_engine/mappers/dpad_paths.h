// The ways in which a direction pad's finger moves like a thumb. A profile can ask for any number
// of points, so each is worked out when its tick comes.
#pragma once

#include <array>

#include "app/runtime_engine/context.h"
#include "app/runtime_engine/mapping.h"

namespace murel::engine {

// Gathers speed along an arc or an S, with a little noise, and ends exactly at the target.
class ArcPath {
 public:
  enum class Start { from_rest, moving };

  ArcPath(Position from, Position target, Start start, const DpadMapping& config,
          EngineContext& context);

  std::optional<Position> next(EngineContext& context);
  bool has_length() const;

 private:
  double sideways(double fraction) const;

  Position from_;
  Position target_;
  double distance_;
  // The steps: these, then full ones, then what remains.
  std::array<double, 5> ramp_{};
  double full_step_ = 0;
  double step_count_ = 1;
  double amplitude_ = 0;
  bool s_shaped_ = false;
  uint64_t steps_taken_ = 0;
  double travelled_ = 0;
};

// Drifts evenly to a point beside the target, across the direction in which the pad is pushed.
class WanderPath {
 public:
  WanderPath(Position from, Position origin, Position target, const DpadMapping& config,
             EngineContext& context);

  std::optional<Position> next(const Screen& screen);

 private:
  Position from_;
  Position goal_;
  double step_count_ = 0;
  double steps_taken_ = 0;
};

}  // namespace murel::engine
