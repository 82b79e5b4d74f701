// Four keys push a virtual joystick: a finger lands on its centre and walks, tick by tick, to the
// point on its circle that the held keys name.
//
//   idle ──key──▶ pressed ──last key up──▶ stopping ──release delay──▶ idle
//                    ▲─────────── key ─────────┘
//
// A key that comes right after a lift waits out a cool-down, so that the game sees two touches.
#pragma once

#include "app/runtime_engine/mappers/dpad_paths.h"
#include "app/runtime_engine/mappers/mapper.h"

namespace murel::engine {

class DpadMapper final : public Mapper {
 public:
  DpadMapper(const DpadMapping& config, EngineContext& context, OwnerKey owner);

  void press(const KeyIdentity& identity) override;
  void release(const KeyIdentity& identity) override;
  // The radius stays as it is.
  void reset() override;

 private:
  enum class Direction { up, down, left, right };
  friend constexpr auto enum_names(Direction) { return names("U", "D", "L", "R"); }

  // All that lasts from the finger's press to its lift.
  struct Touch {
    Position origin;
    Position current;
    double pressed_at;
    Position target{};
    std::optional<double> last_tick{};
    ArcPath::Start path_start = ArcPath::Start::from_rest;
    std::optional<ArcPath> arc{};
    std::optional<WanderPath> wander{};
  };

  std::optional<Direction> direction_of(const KeyIdentity& identity) const;
  bool is_radius_key(const KeyIdentity& identity) const;
  void set_radius_changed(bool changed);
  double radius() const;
  double tick_period_ms() const;

  void start_after_cooldown();
  void start();
  void stop(std::string_view reason);

  Position with_random_offset(Position point);
  Position push() const;
  void recompute_target();
  void tick();
  std::optional<Position> human_like_step();
  Position plain_step(double now);

  Json held_letters() const;
  // `fields` is called only while the trace is on.
  template <class MakeFields>
  void trace(std::string_view kind, MakeFields fields);

  const DpadMapping config_;
  const Position centre_;
  bool radius_changed_ = false;
  // Oldest first.
  std::vector<Direction> held_;
  std::optional<Touch> touch_;
  std::optional<double> stopped_at_;
  Timer tick_timer_{context_.rt};
  Timer repress_timer_{context_.rt};
  Timer stop_timer_{context_.rt};
};

}  // namespace murel::engine
