#include "app/runtime_engine/mappers/tap.h"

namespace murel::engine {
namespace {

// Fast taps of enormous duration find no finger, and their lifts would pile up without end.
constexpr size_t kMaxIdleLifts = 64;

}  // namespace

TapMapper::TapMapper(const TapMapping& config, EngineContext& context, OwnerKey owner)
    : Mapper(context, owner, config.shortcut.source()),
      config_(config),
      point_(context.screen.to_pixels(config.position)) {}

void TapMapper::press(const KeyIdentity& identity) {
  if (!gate_.lets_press_pass(identity)) {
    return;
  }
  switch (config_.mode) {
    case TapMode::sync: touch_down(); break;
    case TapMode::interval:
      if (!hold_timer_.is_pending()) {
        fire();
        hold_timer_.schedule_repeating(config_.interval, [this] { fire(); });
      }
      break;
    case TapMode::single_on_down: fire(); break;
    case TapMode::single: pressed_at_ = context_.rt.now_ms(); break;
    case TapMode::long_press:
      hold_timer_.schedule(kLongPressMs, [this] { long_press_reached(); });
      break;
  }
}

void TapMapper::release(const KeyIdentity& identity) {
  if (!gate_.lets_release_pass(identity)) {
    return;
  }
  hold_timer_.cancel();
  if (config_.mode == TapMode::sync || std::exchange(long_press_down_, false)) {
    context_.touch_up(owner_);
  } else if (pressed_at_ && context_.rt.now_ms() - *pressed_at_ <= kLongPressMs) {
    fire();
  }
}

void TapMapper::reset() {
  gate_.reset();
  hold_timer_.cancel();
  pressed_at_.reset();
  long_press_down_ = false;
  context_.touch_up(owner_);
}

bool TapMapper::touch_down() {
  return context_.touch_down(owner_, context_.with_random_offset(point_)).has_value();
}

void TapMapper::fire() {
  if (touch_down() || lifts_.size() < kMaxIdleLifts) {
    lifts_.schedule(config_.duration, [this] { context_.touch_up(owner_); });
  }
}

void TapMapper::long_press_reached() {
  if (!config_.sync_release_while_long_press) {
    fire();
  } else if (!std::exchange(long_press_down_, true)) {
    touch_down();
  }
}

}  // namespace murel::engine
