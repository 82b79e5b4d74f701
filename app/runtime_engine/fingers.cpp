#include "app/runtime_engine/fingers.h"

#include <algorithm>
#include <utility>

#include "app/runtime_engine/log.h"

namespace murel::engine {
namespace {

// A point just beyond the edge is taken as on it.
bool is_on_screen(double percent) { return percent >= -1 && percent <= 101; }

uint32_t to_coordinate(double percent) {
  return static_cast<uint32_t>(std::round(bounded(percent, 0, 100) / 100 * kMaxTouchCoordinate));
}

}  // namespace

std::optional<Slot> Fingers::press(OwnerKey owner, Position point, std::optional<Slot> avoid) {
  Slot slot = 0;
  while (slot < kFingerCount && (slots_[slot] || slot == avoid)) {
    ++slot;
  }
  if (slot == kFingerCount) {
    // Once for each shortage: a repeating tap would otherwise fill the disk.
    if (!std::exchange(shortage_logged_, true)) {
      kLog.error("all fingers are currently occupied");
    }
    return std::nullopt;
  }
  const auto report = contact_report(slot, point, static_cast<uint8_t>(count_down() + 1));
  if (!report) {
    return std::nullopt;
  }
  slots_[slot] = Finger{owner, point, *report};
  sink_.send(*report);
  resend_others(slot, report->count);
  tell_observer(slot, point);
  return slot;
}

void Fingers::move(OwnerKey owner, Position point, std::optional<Slot> only) {
  for (Slot slot = 0; slot < kFingerCount; ++slot) {
    if (is_addressed(slot, owner, only)) {
      move_slot(slot, point);
    }
  }
}

void Fingers::release(OwnerKey owner, std::optional<Position> point, std::optional<Slot> only) {
  for (Slot slot = 0; slot < kFingerCount; ++slot) {
    if (is_addressed(slot, owner, only)) {
      release_slot(slot, point);
    }
  }
}

void Fingers::release_all() {
  for (Slot slot = 0; slot < kFingerCount; ++slot) {
    if (slots_[slot]) {
      release_slot(slot, std::nullopt);
    }
  }
}

bool Fingers::is_addressed(Slot slot, OwnerKey owner, std::optional<Slot> only) const {
  return slots_[slot] && slots_[slot]->owner == owner && only.value_or(slot) == slot;
}

Position Fingers::on_phone(Position point) const {
  const auto [x, y] = point;
  if (transform_) {
    const auto [a, b, c, d, e, f] = *transform_;
    return {a * x + b * y + c, d * x + e * y + f};
  }
  switch (orientation_) {
    case Orientation::portrait: break;
    case Orientation::portrait_inverted: return {100 - x, 100 - y};
    case Orientation::landscape_right: return {y, 100 - x};
    case Orientation::landscape_left: return {100 - y, x};
  }
  return point;
}

std::optional<TouchReport> Fingers::contact_report(Slot slot, Position point, uint8_t count) const {
  const auto [x, y] = on_phone(point);
  if (!is_on_screen(x) || !is_on_screen(y)) {
    return std::nullopt;
  }
  return TouchReport{true, slot, to_coordinate(x), to_coordinate(y), count};
}

uint8_t Fingers::count_down() const {
  return static_cast<uint8_t>(
      std::ranges::count_if(slots_, [](const auto& finger) { return finger.has_value(); }));
}

void Fingers::move_slot(Slot slot, Position point) {
  const auto report = contact_report(slot, point, count_down());
  if (!report) {
    release_slot(slot, std::nullopt);
    return;
  }
  slots_[slot]->point = point;
  slots_[slot]->last_report = *report;
  sink_.send(*report);
  tell_observer(slot, point);
}

void Fingers::release_slot(Slot slot, std::optional<Position> point) {
  const Finger finger = *std::exchange(slots_[slot], std::nullopt);
  // The phone must hear of the lift whatever the point, or its finger stays down.
  TouchReport lift = finger.last_report;
  lift.tip = false;
  lift.count = count_down();
  if (const Position last = on_phone(point.value_or(finger.point)); last.is_finite()) {
    lift.x = to_coordinate(last.x);
    lift.y = to_coordinate(last.y);
  }
  sink_.send(lift);
  resend_others(slot, lift.count);
  tell_observer(slot, std::nullopt);
  shortage_logged_ = shortage_logged_ && lift.count > 0;
}

// A report holds one contact, and after a change of their number the phone expects them all.
void Fingers::resend_others(Slot changed, uint8_t count) {
  for (Slot slot = 0; slot < kFingerCount; ++slot) {
    if (slot == changed || !slots_[slot]) {
      continue;
    }
    if (const auto report = contact_report(slot, slots_[slot]->point, count)) {
      slots_[slot]->last_report = *report;
      sink_.send(*report);
    }
  }
}

void Fingers::tell_observer(Slot slot, std::optional<Position> point) {
  if (observer_ != nullptr) {
    observer_->finger_changed(slot, point);
  }
}

}  // namespace murel::engine
