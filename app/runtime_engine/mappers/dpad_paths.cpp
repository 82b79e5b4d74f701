#include "app/runtime_engine/mappers/dpad_paths.h"

#include <numbers>

namespace murel::engine {
namespace {

constexpr double kDefaultMinStep = 10;
constexpr double kDefaultMaxStep = 40;
constexpr double kNoDistance = 0.000001;

// Whole pixels from -reach to reach on each axis.
Position noise(Rt& rt, double reach) {
  const auto draw = [&] { return std::floor(rt.random() * (2 * reach + 1)) - reach; };
  return {draw(), draw()};
}

Position perpendicular(Position direction) { return {-direction.y, direction.x}; }

}  // namespace

ArcPath::ArcPath(Position from, Position target, Start start, const DpadMapping& config,
                 EngineContext& context)
    : from_(from), target_(target), distance_((target - from).length()) {
  if (!has_length()) {
    return;
  }
  full_step_ = config.max_step_size > 0 ? config.max_step_size : kDefaultMaxStep;
  double step = config.min_step_size > 0 ? config.min_step_size : kDefaultMinStep;
  if (start == Start::moving) {
    step = (step + full_step_) / 2;
  }
  const double growth = (full_step_ - step) / 4;
  double ramp_length = 0;
  for (double& ramp_step : ramp_) {
    ramp_step = step;
    ramp_length += step;
    step += growth;
  }
  step_count_ = static_cast<double>(ramp_.size());
  if (ramp_length > distance_) {
    for (double& ramp_step : ramp_) {
      ramp_step *= distance_ / ramp_length;
    }
  } else {
    const double rest = distance_ - ramp_length;
    const double full_steps = std::trunc(rest / full_step_);
    step_count_ += full_steps + (rest - full_steps * full_step_ > 0 ? 1 : 0);
  }

  const auto kind = static_cast<int>(context.rt.random() * 4);
  const double least = config.arc_amplitude_min;
  const double most = std::fmax(least, config.arc_amplitude_max);
  amplitude_ = (least + (most - least) * context.rt.random()) * context.screen.shorter_side() / 100;
  amplitude_ *= kind % 2 == 0 ? 1 : -1;
  s_shaped_ = kind >= 2;
}

bool ArcPath::has_length() const { return distance_ >= kNoDistance; }

std::optional<Position> ArcPath::next(EngineContext& context) {
  if (!(static_cast<double>(steps_taken_) < step_count_)) {
    return std::nullopt;
  }
  travelled_ += steps_taken_ < ramp_.size() ? ramp_[steps_taken_] : full_step_;
  if (static_cast<double>(++steps_taken_) >= step_count_) {
    return target_;
  }
  const double fraction = std::fmin(travelled_ / distance_, 1);
  const Position way = target_ - from_;
  const Position exact =
      from_ + way * fraction + perpendicular(way) * sideways(fraction) / distance_;
  return context.screen.inside_margin(exact.truncated() + noise(context.rt, 2)).truncated();
}

// The second half of an S is its first half turned over. Worked out as such, and not as the sine
// of the whole angle, the two halves swing equally far to the last bit, and so to the pixel.
double ArcPath::sideways(double fraction) const {
  if (!s_shaped_) {
    return amplitude_ * std::sin(std::numbers::pi * fraction);
  }
  return fraction < 0.5 ? amplitude_ * std::sin(2 * std::numbers::pi * fraction)
                        : -amplitude_ * std::sin(2 * std::numbers::pi * (fraction - 0.5));
}

WanderPath::WanderPath(Position from, Position origin, Position target, const DpadMapping& config,
                       EngineContext& context)
    : from_(from) {
  const Position push = target - origin;
  if (push == Position{} || config.frequency == 0) {
    return;
  }
  const double sideways =
      context.rt.random_signed() * context.screen.shorter_side() * config.jitter_amplitude / 100;
  const Position beside = target + perpendicular(push) / push.length() * sideways;
  goal_ = context.screen.inside_margin(beside.truncated() + noise(context.rt, 3)).truncated();
  step_count_ = std::trunc(config.jitter_period_ms / (1000 / config.frequency));
}

std::optional<Position> WanderPath::next(const Screen& screen) {
  if (!(steps_taken_ < step_count_)) {
    return std::nullopt;
  }
  ++steps_taken_;
  const Position exact = from_ + (goal_ - from_) * steps_taken_ / step_count_;
  return screen.inside_margin(exact.truncated()).truncated();
}

}  // namespace murel::engine
