#include "app/runtime_engine/mappers/simple_swipe.h"

#include <algorithm>

#include "base/numbers.h"

namespace murel::engine {
namespace {

constexpr double kStepMs = 8;

}  // namespace

SimpleSwipeMapper::SimpleSwipeMapper(const SimpleSwipeMapping& config, EngineContext& context,
                                     OwnerKey owner)
    : Mapper(context, owner, config.shortcut.source()),
      config_(config),
      point_count_(
          std::max<uint64_t>(saturating_cast<uint64_t>(std::ceil(config.duration / kStepMs)), 1)) {}

void SimpleSwipeMapper::press(const KeyIdentity& identity) {
  // A press that a running swipe ignores has not passed the gate, nor will its release.
  if (active_ || !gate_.lets_press_pass(identity)) {
    return;
  }
  plan_path();
  active_ = true;
  if (config_.mode == SwipeMode::hold_then_swipe) {
    touch_first_point();
  } else {
    step_timer_.schedule(0, [this] { start(); });
  }
}

void SimpleSwipeMapper::release(const KeyIdentity& identity) {
  if (!gate_.lets_release_pass(identity)) {
    return;
  }
  if (config_.mode == SwipeMode::swipe_then_hold) {
    lift();
  } else if (config_.mode == SwipeMode::hold_then_swipe && active_) {
    step_timer_.schedule(0, [this] { step(1); });
  }
}

void SimpleSwipeMapper::reset() {
  gate_.reset();
  lift();
}

void SimpleSwipeMapper::plan_path() {
  const Screen& screen = context_.screen;
  const Position cursor = screen.to_pixels(context_.cursor);
  from_ = screen.to_pixels(config_.start);
  to_ = screen.to_pixels(config_.end);
  switch (config_.direction) {
    case SwipeDirection::fixed_to_fixed: break;
    case SwipeDirection::fixed_to_mouse: to_ = cursor; break;
    case SwipeDirection::mouse_to_fixed: from_ = cursor; break;
    case SwipeDirection::mouse_offset:
      from_ = cursor;
      to_ = cursor + screen.to_pixels(config_.offset);
      break;
  }
}

// Worked out when needed: the number of points comes straight from the profile.
Position SimpleSwipeMapper::path_point(uint64_t index) const {
  if (index + 1 == point_count_) {
    return to_;
  }
  const Position stride = (to_ - from_) / static_cast<double>(point_count_ - 1);
  const Position exact = from_ + stride * static_cast<double>(index);
  return {std::floor(exact.x + 0.5), std::floor(exact.y + 0.5)};
}

void SimpleSwipeMapper::touch_first_point() {
  context_.touch_down(owner_, context_.with_random_offset(path_point(0)));
}

void SimpleSwipeMapper::start() {
  touch_first_point();
  step(1);
}

void SimpleSwipeMapper::step(uint64_t index) {
  if (index < point_count_) {
    const auto [x, y] = path_point(index);
    context_.touch_move(owner_, {bounded(x, 0, context_.screen.width - 1),
                                 bounded(y, 0, context_.screen.height - 1)});
    step_timer_.schedule(kStepMs, [this, index] { step(index + 1); });
  } else if (config_.mode == SwipeMode::swipe_then_hold) {
    active_ = false;
  } else {
    lift();
  }
}

void SimpleSwipeMapper::lift() {
  step_timer_.cancel();
  context_.touch_up(owner_);
  active_ = false;
}

}  // namespace murel::engine
