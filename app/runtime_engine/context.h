// What a mapper works with: time, fingers in the phone's pixels, and the way to the engine and to
// the other mappers. Engine thread only.
#pragma once

#include "app/runtime_engine/allowance.h"
#include "app/runtime_engine/engine_output.h"
#include "app/runtime_engine/rt.h"
#include "app/runtime_engine/shortcut.h"

namespace murel::engine {

class AimingMapper;
class RecoilMapper;

struct Screen {
  // Nearer to an edge than this, a drag would start one of the phone's own gestures.
  static constexpr double kMargin = 20;

  double width = 1080;
  double height = 1920;

  double shorter_side() const { return std::fmin(width, height); }
  // Both give whole pixels. A length is in percent of the shorter side.
  Position to_pixels(Position percent) const;
  double length_to_pixels(double percent) const;
  // Of the nearest point on the screen; not a number when the screen has no size.
  Position to_percent(Position pixels) const;
  Position inside_margin(Position pixels) const;
};

struct RandomOffset {
  bool enabled = false;
  double percent = 0.5;
};

// Macros press each other's keys, so a small profile can ask for any amount of work in no time, at
// any depth. One that finds this used up pauses, and the engine gets to read its input.
struct MacroBudget {
  static constexpr int64_t kStepsPerMillisecond = 2048;
  static constexpr int kMaxNesting = 32;

  int64_t steps = kStepsPerMillisecond;
  int nesting = 0;

  bool is_used_up() const { return steps <= 0 || nesting > kMaxNesting; }
};

class EngineHooks {
 public:
  virtual ~EngineHooks() = default;

  // Hands the edge to every mapping that listens for it.
  virtual void shortcut_event(const KeyIdentity& identity, Edge edge) = 0;
  // Not at once, since the switch discards the caller.
  virtual void schedule_scene_switch(const std::string& name) = 0;
};

struct EngineContext {
  Rt& rt;
  EngineOutput& output;
  EngineHooks& hooks;
  Fingers fingers{output};
  Screen screen{};
  RandomOffset random_offset{};
  Position cursor = kScreenMiddle;  // In percent.
  bool aiming_mode = false;
  // The scene's last of each kind, or null.
  AimingMapper* aiming = nullptr;
  RecoilMapper* recoil = nullptr;
  MacroBudget macro_budget{};
  // Moves can be dropped on the way to the phone, but presses and lifts cannot. Beyond this a press
  // finds no finger. Input adds to it, so the player is never refused.
  Allowance presses{100, 1};

  // As those of Fingers, in pixels.
  std::optional<Slot> touch_down(OwnerKey owner, Position point, std::optional<Slot> avoid = {});
  void touch_move(OwnerKey owner, Position point, std::optional<Slot> only = {});
  void touch_up(OwnerKey owner, std::optional<Position> point = {}, std::optional<Slot> only = {});

  // Moves the point by the scene's random offset, if that is on.
  Position with_random_offset(Position point);
  // Whole pixels, up to so many percent of each side in either direction.
  Position random_displacement(double percent);

  void report_aiming(bool on);
  void place_cursor(Position percent);
};

}  // namespace murel::engine
