#include "app/runtime_engine/mappers/dpad.h"

#include <algorithm>
#include <limits>
#include <numbers>
#include <ranges>

namespace murel::engine {
namespace {

constexpr double kCooldownMs = 50;
// For so long after landing the finger only creeps, so that the game finds it on the centre.
constexpr double kSettleMs = 20;
constexpr double kMaxWobble = 10;

double sign(double value) { return value > 0 ? 1 : value < 0 ? -1 : 0; }

}  // namespace

DpadMapper::DpadMapper(const DpadMapping& config, EngineContext& context, OwnerKey owner)
    : Mapper(context, owner, config.up.source()),
      config_(config),
      centre_(context.screen.to_pixels(config.position)) {}

template <class MakeFields>
void DpadMapper::trace(std::string_view kind, MakeFields fields) {
  if (context_.output.is_tracing()) {
    context_.output.trace_mapper_event(kind, owner_, fields());
  }
}

void DpadMapper::press(const KeyIdentity& identity) {
  const std::optional<Direction> direction = direction_of(identity);
  if (!direction) {
    if (is_radius_key(identity)) {
      set_radius_changed(config_.hold_to_change_radius || !radius_changed_);
    }
    return;
  }
  std::erase(held_, *direction);
  held_.push_back(*direction);
  recompute_target();
  if (stop_timer_.is_pending()) {
    stop_timer_.cancel();
    trace("dpad_stop_cancelled", [&] { return Json::object({{"dirs", held_letters()}}); });
  } else if (!touch_) {
    start_after_cooldown();
  }
}

void DpadMapper::release(const KeyIdentity& identity) {
  if (config_.hold_to_change_radius && is_radius_key(identity)) {
    set_radius_changed(false);
  }
  const std::optional<Direction> direction = direction_of(identity);
  if (!direction) {
    return;
  }
  std::erase(held_, *direction);
  recompute_target();
  if (!held_.empty()) {
    return;
  }
  repress_timer_.cancel();
  if (touch_ && !stop_timer_.is_pending()) {
    trace("dpad_stop_scheduled", [&] {
      return Json::object({{"releaseDelayMs", config_.release_delay}});
    });
    stop_timer_.schedule(config_.release_delay, [this] { stop("release_delay"); });
  }
}

void DpadMapper::reset() {
  stop("reset");
  held_.clear();
  stopped_at_.reset();
}

std::optional<DpadMapper::Direction> DpadMapper::direction_of(const KeyIdentity& identity) const {
  return config_.up.matches(identity)      ? std::optional(Direction::up)
         : config_.down.matches(identity)  ? std::optional(Direction::down)
         : config_.left.matches(identity)  ? std::optional(Direction::left)
         : config_.right.matches(identity) ? std::optional(Direction::right)
                                           : std::nullopt;
}

bool DpadMapper::is_radius_key(const KeyIdentity& identity) const {
  return config_.enable_radius_change && config_.change_radius_shortcut &&
         config_.change_radius_shortcut->matches(identity);
}

void DpadMapper::set_radius_changed(bool changed) {
  if (std::exchange(radius_changed_, changed) != changed) {
    recompute_target();
  }
}

double DpadMapper::radius() const {
  const Screen& screen = context_.screen;
  return screen.length_to_pixels(config_.radius) +
         (radius_changed_ ? screen.length_to_pixels(config_.radius_offset_value) : 0);
}

double DpadMapper::tick_period_ms() const {
  return config_.frequency == 0 ? std::numeric_limits<double>::infinity()
                                : std::fmax(std::trunc(1000 / config_.frequency), 1);
}

void DpadMapper::start_after_cooldown() {
  const double wait = stopped_at_ ? kCooldownMs - (context_.rt.now_ms() - *stopped_at_) : 0;
  if (wait <= 0) {
    start();
    return;
  }
  trace("dpad_repress_wait", [&] {
    return Json::object({{"waitMs", wait}, {"cooldownMs", kCooldownMs}, {"dirs", held_letters()}});
  });
  repress_timer_.schedule(wait, [this] { start(); });
}

void DpadMapper::start() {
  repress_timer_.cancel();
  const Position origin = with_random_offset(centre_);
  touch_ = Touch{.origin = origin, .current = origin, .pressed_at = context_.rt.now_ms()};
  const std::optional<Slot> slot = context_.touch_down(owner_, origin);
  recompute_target();
  trace("dpad_down", [&] {
    return Json::object({{"slot", slot ? int{*slot} : -1},
                         {"dirs", held_letters()},
                         {"radius", radius()},
                         {"cx", origin.x},
                         {"cy", origin.y},
                         {"tx", touch_->target.x},
                         {"ty", touch_->target.y}});
  });
  tick();
  tick_timer_.schedule_repeating(tick_period_ms(), [this] { tick(); });
}

void DpadMapper::stop(std::string_view reason) {
  tick_timer_.cancel();
  repress_timer_.cancel();
  stop_timer_.cancel();
  context_.touch_up(owner_);
  if (touch_) {
    trace("dpad_up", [&] { return Json::object({{"reason", reason}}); });
  }
  touch_.reset();
  stopped_at_ = context_.rt.now_ms();
}

// A point on one of the pad's axes strays only half as far.
Position DpadMapper::with_random_offset(Position point) {
  if (!context_.random_offset.enabled) {
    return point;
  }
  const bool has_own = config_.enable_human_like_movement && config_.random_offset > 0;
  const double percent = has_own ? config_.random_offset : context_.random_offset.percent;
  const bool on_axis = point.x == centre_.x || point.y == centre_.y;
  return point + context_.random_displacement(on_axis ? percent / 2 : percent);
}

// From the origin to where the held keys point. Of two opposite keys in a row the newer wins.
Position DpadMapper::push() const {
  Position signs;
  Position last;
  for (const Direction direction : std::views::reverse(held_)) {
    static constexpr std::array<Position, 4> kUnits{{{0, -1}, {0, 1}, {-1, 0}, {1, 0}}};
    const Position unit = kUnits[static_cast<size_t>(direction)];
    if (unit + last != Position{}) {
      signs = unit.x != 0 ? Position{unit.x, signs.y} : Position{signs.x, unit.y};
      last = unit;
    }
  }
  if (signs.x == 0 || signs.y == 0) {
    return signs * radius();
  }
  const double angle = config_.angle * std::numbers::pi / 180;
  return {signs.x * std::trunc(std::cos(angle) * radius()),
          signs.y * std::trunc(std::sin(angle) * radius())};
}

void DpadMapper::recompute_target() {
  if (!touch_) {
    return;
  }
  const Position way = push();
  Position target = touch_->origin + way;
  if (held_.size() == 1) {
    // A straight push strays less, and least of all sideways.
    const auto [x, y] = with_random_offset({});
    target = target + (way.x == 0 ? Position{x / 3, y / 2} : Position{x / 2, y / 3}).truncated();
  } else {
    target = with_random_offset(target);
  }
  touch_->target = context_.screen.inside_margin(target).truncated();
  if (config_.enable_human_like_movement) {
    touch_->wander.reset();
    touch_->arc.emplace(touch_->current, touch_->target, touch_->path_start, config_, context_);
    if (touch_->arc->has_length()) {
      touch_->path_start = ArcPath::Start::moving;
    }
  }
}

void DpadMapper::tick() {
  const double now = context_.rt.now_ms();
  const double interval = now - std::exchange(touch_->last_tick, now).value_or(now);
  if (held_.empty()) {
    return;
  }
  if (interval > 2 * tick_period_ms()) {
    trace("dpad_tick_late", [&] {
      return Json::object({{"intervalMs", interval}, {"expectedMs", tick_period_ms()}});
    });
  }
  const std::optional<Position> on_path = touch_->arc ? human_like_step() : std::nullopt;
  touch_->current = on_path ? *on_path : plain_step(now);
  context_.touch_move(owner_, touch_->current);
}

std::optional<Position> DpadMapper::human_like_step() {
  if (const auto point = touch_->arc->next(context_); point || !config_.enable_jitter) {
    return point;
  }
  if (const auto point = touch_->wander ? touch_->wander->next(context_.screen) : std::nullopt) {
    return point;
  }
  touch_->wander.emplace(touch_->current, touch_->origin, touch_->target, config_, context_);
  return touch_->wander->next(context_.screen);
}

Position DpadMapper::plain_step(double now) {
  const Position way = touch_->target - touch_->current;
  const double distance = way.length();
  if (distance <= config_.min_step_size) {
    return touch_->target;
  }
  const double size = std::fmin(config_.max_step_size, distance);
  const double wobble = std::fmin(context_.rt.random() * 0.5 * size, kMaxWobble);
  const double angle = context_.rt.random() * 2 * std::numbers::pi;
  Position step = (Position{std::cos(angle), std::sin(angle)} * wobble + way).truncated();
  if (step != Position{}) {
    step = (step * size / step.length()).truncated();
  }
  if (now - touch_->pressed_at < kSettleMs) {
    step = {sign(step.x), sign(step.y)};
  }
  return touch_->current + step;
}

Json DpadMapper::held_letters() const { return to_json(held_); }

}  // namespace murel::engine
