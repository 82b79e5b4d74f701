// While aiming mode is on, drags one finger with the mouse inside a circle. Free look lends it
// another circle, and recoil pulls it downwards.
//
//   lifted ──motion, recoil──▶ down ──aiming off, idle, reset──▶ lifted
//
// At the circle's edge, by the re-centring mode:
//   Default   lift; after a delay press again at the centre, ignoring motion meanwhile
//   Nonstop   press a second finger at the centre; the next step lifts the first
//   Stop      stay on the edge
#pragma once

#include "app/runtime_engine/mappers/mapper.h"

namespace murel::engine {

// A LookMapping in pixels.
struct LookArea {
  LookArea(const LookMapping& mapping, const Screen& screen);

  Position centre;
  double radius;
  bool has_boundary;
  Position sensitivity;
  RecenterMode recenter_mode;
  double recenter_delay;
};

struct RecoilParams {
  // Replaces the aiming sensitivity while firing.
  std::optional<Position> sensitivity;
  // Pixels downwards for each tick; 0 is the level "off".
  double pull = 0;
  double interval_ms = 0;
  bool enable_shake = false;
};

class AimingMapper final : public Mapper {
 public:
  AimingMapper(const AimingMapping& config, EngineContext& context, OwnerKey owner);

  // The key's release toggles aiming mode.
  void press(const KeyIdentity& /*identity*/) override {}
  void release(const KeyIdentity& identity) override;
  // Aiming mode stays as it is.
  void reset() override;

  void turn_on();
  // `cursor` is where the cursor comes back, in percent.
  void turn_off(Position cursor);
  void motion(Position delta);

  // The finger is lifted, and pressed in the other circle after the delay.
  void enter_free_look(const LookArea& area, double delay_ms);
  void exit_free_look(double delay_ms);

  void recoil_start(const RecoilParams& params);
  void recoil_stop();

 private:
  // Under "Nonstop": the finger that has reached the edge and is not yet lifted.
  struct OldFinger {
    std::optional<Slot> slot;
    Position point;
  };

  const LookArea& area() const { return free_look_ ? *free_look_ : home_; }
  bool accepts_motion() const;
  Position sensitivity() const;
  bool is_outside(Position point) const;
  Position pinned_to_boundary(Position point) const;

  void press_at_centre();
  void move_to(Position point);
  void recentre(Position boundary_point);
  void repress(std::optional<Slot> avoid);
  void lift_old_finger();
  void lift();
  void hand_over(double delay_ms);
  void finish_hand_over();
  void recoil_tick();

  const LookArea home_;
  const std::optional<double> auto_release_delay_;
  std::optional<LookArea> free_look_;
  std::optional<RecoilParams> recoil_;

  bool active_ = false;
  std::optional<double> left_at_;
  // Also when the press found no slot, and while the finger is on its way back to the centre.
  bool finger_down_ = false;
  std::optional<Slot> slot_;
  std::optional<OldFinger> old_finger_;
  // Not held to the screen.
  Position current_;
  Position last_sent_;
  uint64_t shake_counter_ = 0;

  // Motion is ignored while one of the first two is pending.
  Timer recentre_timer_{context_.rt};
  Timer hand_over_timer_{context_.rt};
  Timer auto_release_timer_{context_.rt};
  Timer recoil_timer_{context_.rt};
};

}  // namespace murel::engine
