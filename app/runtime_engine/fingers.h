// The ten fingers that all mappers share. Takes points in percent of the screen as the player sees
// it, and reports them as the phone counts. Engine thread only.
#pragma once

#include <array>
#include <optional>

#include "app/runtime_engine/engine_sinks.h"
#include "app/runtime_engine/position.h"

namespace murel::engine {

enum class Orientation { portrait, portrait_inverted, landscape_right, landscape_left };
constexpr auto enum_names(Orientation) {
  return names("portrait", "portraitInverted", "landscapeRight", "landscapeLeft");
}

// [a, b, c, d, e, f]: x' = ax + by + c and y' = dx + ey + f.
using Transform = std::array<double, 6>;

// Whose finger it is: each mapper has a key of its own.
using OwnerKey = uint64_t;
// Also the finger's contact id.
using Slot = uint8_t;

class TouchSink {
 public:
  virtual ~TouchSink() = default;
  virtual void send(const TouchReport& report) = 0;
};

class FingerObserver {
 public:
  virtual ~FingerObserver() = default;
  // The finger's point, or none once it is lifted.
  virtual void finger_changed(Slot slot, std::optional<Position> point) = 0;
};

class Fingers {
 public:
  explicit Fingers(TouchSink& sink) : sink_(sink) {}

  // Neither moves a finger that is down; its next report follows the new setting.
  void set_orientation(Orientation orientation) { orientation_ = orientation; }
  // While there is one, it replaces the orientation.
  void set_transform(const std::optional<Transform>& transform) { transform_ = transform; }
  void set_observer(FingerObserver* observer) { observer_ = observer; }

  // Takes the lowest free slot. None when there is none, or the point is off the screen.
  std::optional<Slot> press(OwnerKey owner, Position point, std::optional<Slot> avoid = {});
  // These two act on all the owner's fingers, or on the one given if that is still the owner's.
  // A finger that is moved off the screen is lifted.
  void move(OwnerKey owner, Position point, std::optional<Slot> only = {});
  void release(OwnerKey owner, std::optional<Position> point = {}, std::optional<Slot> only = {});
  void release_all();

 private:
  struct Finger {
    OwnerKey owner;
    Position point;
    TouchReport last_report;
  };

  bool is_addressed(Slot slot, OwnerKey owner, std::optional<Slot> only) const;
  Position on_phone(Position point) const;
  std::optional<TouchReport> contact_report(Slot slot, Position point, uint8_t count) const;
  uint8_t count_down() const;
  void move_slot(Slot slot, Position point);
  void release_slot(Slot slot, std::optional<Position> point);
  void resend_others(Slot changed, uint8_t count);
  void tell_observer(Slot slot, std::optional<Position> point);

  TouchSink& sink_;
  FingerObserver* observer_ = nullptr;
  Orientation orientation_ = Orientation::portrait;
  std::optional<Transform> transform_;
  std::array<std::optional<Finger>, kFingerCount> slots_;
  bool shortage_logged_ = false;
};

}  // namespace murel::engine
