#include "app/runtime_engine/context.h"

#include <algorithm>
#include <limits>

namespace murel::engine {
namespace {

double percent_of(double pixels, double side) {
  return side > 0 ? std::clamp(pixels, 0.0, side) / side * 100
                  : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

// Multiplying first keeps 41 % of 2400 at 984 pixels; dividing first would truncate to 983.
Position Screen::to_pixels(Position percent) const {
  return Position{width * percent.x / 100, height * percent.y / 100}.truncated();
}

double Screen::length_to_pixels(double percent) const {
  return std::trunc(shorter_side() * percent / 100);
}

Position Screen::to_percent(Position pixels) const {
  return {percent_of(pixels.x, width), percent_of(pixels.y, height)};
}

Position Screen::inside_margin(Position pixels) const {
  return {bounded(pixels.x, kMargin, width - kMargin),
          bounded(pixels.y, kMargin, height - kMargin)};
}

std::optional<Slot> EngineContext::touch_down(OwnerKey owner, Position point,
                                              std::optional<Slot> avoid) {
  return presses.take(rt.now_ms()) ? fingers.press(owner, screen.to_percent(point), avoid)
                                   : std::nullopt;
}

void EngineContext::touch_move(OwnerKey owner, Position point, std::optional<Slot> only) {
  fingers.move(owner, screen.to_percent(point), only);
}

void EngineContext::touch_up(OwnerKey owner, std::optional<Position> point,
                             std::optional<Slot> only) {
  fingers.release(owner, point ? std::optional(screen.to_percent(*point)) : std::nullopt, only);
}

Position EngineContext::with_random_offset(Position point) {
  return random_offset.enabled ? point + random_displacement(random_offset.percent) : point;
}

Position EngineContext::random_displacement(double percent) {
  return screen.to_pixels({rt.random_signed() * percent, rt.random_signed() * percent});
}

void EngineContext::report_aiming(bool on) {
  aiming_mode = on;
  output.report_aiming(on);
}

void EngineContext::place_cursor(Position percent) {
  cursor = percent;
  output.place_cursor(percent);
}

}  // namespace murel::engine
