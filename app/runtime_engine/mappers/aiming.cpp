#include "app/runtime_engine/mappers/aiming.h"

#include <array>

namespace murel::engine {
namespace {

// The edge is reached this many pixels inside the circle.
constexpr double kBoundaryInset = 2;
// The motion that is still on its way when aiming ends belongs to the cursor.
constexpr double kQuietAfterLeavingMs = 10;
// Lets the game see the lift before the finger lands in the other circle.
constexpr double kHandOverMs = 15;
constexpr std::array<double, 4> kShakeSteps{0, 1, 0, -1};

double quantised(double pixels, double side) {
  return bounded(std::round(pixels / side * kMaxTouchCoordinate), 0, kMaxTouchCoordinate);
}

}  // namespace

LookArea::LookArea(const LookMapping& mapping, const Screen& screen)
    : centre(screen.to_pixels(mapping.position)),
      radius(screen.length_to_pixels(mapping.radius)),
      has_boundary(mapping.has_boundary),
      sensitivity(mapping.sensitivity),
      recenter_mode(mapping.recenter_mode),
      recenter_delay(mapping.recenter_delay) {}

AimingMapper::AimingMapper(const AimingMapping& config, EngineContext& context, OwnerKey owner)
    : Mapper(context, owner, InputSource::mouse),
      home_(config, context.screen),
      auto_release_delay_(config.auto_release ? std::optional(config.auto_release_delay)
                                              : std::nullopt) {}

void AimingMapper::release(const KeyIdentity& /*identity*/) {
  if (active_) {
    turn_off(kScreenMiddle);
  } else {
    turn_on();
  }
}

void AimingMapper::reset() {
  free_look_.reset();
  lift();
}

void AimingMapper::turn_on() {
  active_ = true;
  context_.report_aiming(true);
}

void AimingMapper::turn_off(Position cursor) {
  if (!std::exchange(active_, false)) {
    return;
  }
  lift();
  left_at_ = context_.rt.now_ms();
  context_.place_cursor(cursor);
  context_.report_aiming(false);
}

void AimingMapper::motion(Position delta) {
  if (!accepts_motion()) {
    return;
  }
  if (!finger_down_) {
    press_at_centre();
  } else if (auto_release_delay_ && !free_look_ && !recoil_) {
    auto_release_timer_.schedule(*auto_release_delay_, [this] { lift(); });
  }
  const Position factor = sensitivity();
  const Position goal = current_ + Position{delta.x * factor.x, delta.y * factor.y};
  lift_old_finger();
  if (!area().has_boundary || !is_outside(goal)) {
    move_to(goal);
  } else if (area().recenter_mode == RecenterMode::stop) {
    move_to(pinned_to_boundary(goal));
  } else {
    recentre(goal);
  }
}

bool AimingMapper::accepts_motion() const {
  return active_ && !recentre_timer_.is_pending() && !hand_over_timer_.is_pending() &&
         !(left_at_ && context_.rt.now_ms() - *left_at_ < kQuietAfterLeavingMs);
}

Position AimingMapper::sensitivity() const {
  const auto [x, y] = recoil_ && recoil_->sensitivity ? *recoil_->sensitivity : area().sensitivity;
  return {std::isfinite(x) ? x : 1, std::isfinite(y) ? y : 1};
}

bool AimingMapper::is_outside(Position point) const {
  const Screen& screen = context_.screen;
  return point.x <= Screen::kMargin || point.x >= screen.width - Screen::kMargin ||
         point.y <= Screen::kMargin || point.y >= screen.height - Screen::kMargin ||
         (point - area().centre).length() >= area().radius - kBoundaryInset;
}

Position AimingMapper::pinned_to_boundary(Position point) const {
  const Position on_screen = context_.screen.inside_margin(point);
  const Position away = on_screen - area().centre;
  const double distance = away.length();
  const double limit = area().radius - kBoundaryInset;
  return distance >= limit && distance > 0 ? area().centre + away * limit / distance : on_screen;
}

void AimingMapper::press_at_centre() {
  finger_down_ = true;
  current_ = last_sent_ = context_.with_random_offset(area().centre);
  slot_ = context_.touch_down(owner_, current_);
}

// Sends nothing for a move too small for the phone to see.
void AimingMapper::move_to(Position point) {
  const Screen& screen = context_.screen;
  current_ = point;
  if (quantised(point.x, screen.width) != quantised(last_sent_.x, screen.width) ||
      quantised(point.y, screen.height) != quantised(last_sent_.y, screen.height)) {
    context_.touch_move(owner_, point);
    last_sent_ = point;
  }
}

void AimingMapper::recentre(Position boundary_point) {
  context_.touch_move(owner_, boundary_point, slot_);
  current_ = last_sent_ = boundary_point;
  if (area().recenter_mode == RecenterMode::nonstop) {
    if (const auto fresh = context_.touch_down(owner_, area().centre)) {
      // The old finger's slot is free again if that move took it off the screen.
      old_finger_ = slot_ != fresh ? std::optional(OldFinger{slot_, current_}) : std::nullopt;
      slot_ = fresh;
      current_ = last_sent_ = area().centre;
    }
    return;
  }
  const std::optional<Slot> lifted = std::exchange(slot_, std::nullopt);
  context_.touch_up(owner_, boundary_point, lifted);
  if (area().recenter_delay > 0) {
    recentre_timer_.schedule(area().recenter_delay, [this, lifted] { repress(lifted); });
  } else {
    repress(lifted);
  }
}

// In another slot, or the game could take the lift and the press for one jump of the same finger.
void AimingMapper::repress(std::optional<Slot> avoid) {
  current_ = last_sent_ = area().centre;
  slot_ = context_.touch_down(owner_, current_, avoid);
}

void AimingMapper::lift_old_finger() {
  if (const auto old = std::exchange(old_finger_, std::nullopt); old && old->slot) {
    context_.touch_up(owner_, old->point, old->slot);
  }
}

void AimingMapper::lift() {
  recentre_timer_.cancel();
  hand_over_timer_.cancel();
  auto_release_timer_.cancel();
  recoil_stop();
  finger_down_ = false;
  slot_.reset();
  old_finger_.reset();
  context_.touch_up(owner_);
}

void AimingMapper::enter_free_look(const LookArea& area, double delay_ms) {
  free_look_ = area;
  hand_over(delay_ms);
}

void AimingMapper::exit_free_look(double delay_ms) {
  free_look_.reset();
  hand_over(delay_ms);
}

void AimingMapper::hand_over(double delay_ms) {
  lift();
  hand_over_timer_.schedule(kHandOverMs + std::fmax(delay_ms, 0), [this] { finish_hand_over(); });
}

// Recoil may have pressed the finger already. And where another aiming mapping turned the mode on,
// nothing would lift a finger of this one.
void AimingMapper::finish_hand_over() {
  if (active_ && !finger_down_) {
    press_at_centre();
  }
}

void AimingMapper::recoil_start(const RecoilParams& params) {
  auto_release_timer_.cancel();
  recoil_stop();
  if (params.pull != 0) {
    recoil_ = params;
    recoil_tick();
  }
}

void AimingMapper::recoil_stop() {
  recoil_timer_.cancel();
  recoil_.reset();
}

void AimingMapper::recoil_tick() {
  recoil_timer_.schedule(recoil_->interval_ms, [this] { recoil_tick(); });
  if (!active_) {
    return;
  }
  lift_old_finger();
  if (!finger_down_) {
    press_at_centre();
    return;
  }
  const double shake =
      recoil_->enable_shake ? kShakeSteps[shake_counter_++ % kShakeSteps.size()] : 0;
  current_ = last_sent_ = current_ + Position{shake, recoil_->pull};
  context_.touch_move(owner_, current_, slot_);
}

}  // namespace murel::engine
