// The seven kinds of mapping, as a profile writes them. Positions are in percent of the screen,
// radii in percent of its shorter side, and times in milliseconds.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "app/runtime_engine/position.h"
#include "app/runtime_engine/shortcut.h"

namespace murel::engine {

struct MappingBase {
  std::string id{};
  // Every key that the mapping listens to. The fields that name single keys only say which of
  // these has which role.
  std::vector<Shortcut> shortcuts{};
  Position position{};

  void describe(Fields& fields);
};

enum class TapMode { sync, interval, single_on_down, single, long_press };
constexpr auto enum_names(TapMode) {
  return names("Sync", "Interval", "SingleOnDown", "Single", "Long");
}

struct TapMapping : MappingBase {
  Shortcut shortcut{};
  TapMode mode = TapMode::sync;
  double interval = 0;
  double duration = 0;
  bool sync_release_while_long_press = false;

  void describe(Fields& fields);
};

struct DpadMapping : MappingBase {
  double angle = 0;  // Of the diagonals, in degrees from the horizontal.
  double radius = 0;
  double min_step_size = 0;  // In pixels, as is the next.
  double max_step_size = 0;
  double frequency = 0;  // Steps a second.
  Shortcut up{};
  Shortcut down{};
  Shortcut left{};
  Shortcut right{};
  double release_delay = 0;
  bool enable_radius_change = false;
  std::optional<Shortcut> change_radius_shortcut{};
  double radius_offset_value = 0;
  bool hold_to_change_radius = false;
  bool enable_human_like_movement = false;
  double random_offset = 0;
  bool enable_jitter = false;
  double jitter_amplitude = 0;
  double jitter_period_ms = 0;
  double arc_amplitude_min = 1;
  double arc_amplitude_max = 3;

  void describe(Fields& fields);
};

enum class RecenterMode { lift_and_press, nonstop, stop };
constexpr auto enum_names(RecenterMode) { return names("Default", "Nonstop", "Stop"); }

// What aiming and free look have in common: a circle in which the mouse drags a finger.
struct LookMapping : MappingBase {
  Shortcut shortcut{};
  double radius = 0;
  bool has_boundary = false;
  Position sensitivity{};
  RecenterMode recenter_mode = RecenterMode::lift_and_press;
  double recenter_delay = 0;

  void describe(Fields& fields);
};

struct AimingMapping : LookMapping {
  bool auto_release = false;
  double auto_release_delay = 0;

  void describe(Fields& fields);
};

struct FreeLookMapping : LookMapping {
  double enter_delay = 0;
  double exit_delay = 0;

  void describe(Fields& fields);
};

enum class SwipeDirection { fixed_to_fixed, fixed_to_mouse, mouse_to_fixed, mouse_offset };
constexpr auto enum_names(SwipeDirection) {
  return names("FixedToFixed", "FixedToMouse", "MouseToFixed", "MouseOffset");
}

enum class SwipeMode { instant, swipe_then_hold, hold_then_swipe };
constexpr auto enum_names(SwipeMode) { return names("Instant", "SwipeThenHold", "HoldThenSwipe"); }

struct SimpleSwipeMapping : MappingBase {
  Shortcut shortcut{};
  SwipeDirection direction = SwipeDirection::fixed_to_fixed;
  SwipeMode mode = SwipeMode::instant;
  Position start{};
  Position end{};
  Position offset{};
  double duration = 0;

  void describe(Fields& fields);
};

struct RecoilMapping : MappingBase {
  Shortcut shortcut{};
  Shortcut fire_shortcut{};
  std::vector<int32_t> levels{1};  // Pixels downwards for each tick.
  std::vector<int32_t> frequencies{15};
  int32_t frequency = 15;  // For the levels that `frequencies` does not reach.
  bool enable_shake = true;
  bool override_sensitivity = false;
  Position sensitivity{1, 1};
  bool enable_scroll_change_level = true;

  void describe(Fields& fields);
};

enum class ShortcutAction { down, up, down_and_up };
constexpr auto enum_names(ShortcutAction) { return names("Down", "Up", "DownAndUp"); }

enum class AimingType { on, off };
constexpr auto enum_names(AimingType) { return names("On", "Off"); }

struct Unrecognized {};
struct TapCommand {
  Position position;
  double duration;
};
struct ShortcutCommand {
  Shortcut shortcut;
  ShortcutAction action;
};
struct AimingModeCommand {
  AimingType aiming_type;
  Position position;  // Of the cursor, once aiming is off.
};
struct DelayCommand {
  double delay;
};
struct SwitchSceneCommand {
  std::string scene_name;
};
struct ResetCommand {};
struct RecoilCommand {
  int32_t level;
};
using MacroCommand = std::variant<Unrecognized, TapCommand, ShortcutCommand, AimingModeCommand,
                                  DelayCommand, SwitchSceneCommand, ResetCommand, RecoilCommand>;

enum class LoopType { hold, release };
constexpr auto enum_names(LoopType) { return names("Hold", "Release"); }

struct MacroState {
  LoopType loop_type = LoopType::hold;
  double loop_interval = 0;
  std::vector<MacroCommand> key_down_commands{};
  std::vector<MacroCommand> loop_commands{};
  std::vector<MacroCommand> key_up_commands{};

  // Only the loop's settings: a fault in them must not cost the lists.
  void describe(Fields& fields);
};

struct MacroMapping {
  std::vector<Shortcut> shortcuts{};
  Shortcut shortcut{};
  Shortcut reset_shortcut{};
  std::vector<MacroState> states{};  // Never empty.

  // Only the keys, likewise.
  void describe(Fields& fields);
};

using Mapping = std::variant<TapMapping, DpadMapping, AimingMapping, FreeLookMapping,
                             SimpleSwipeMapping, MacroMapping, RecoilMapping>;

// None for a kind that this version does not know, and for a mapping that cannot be read.
std::optional<Mapping> mapping_from_json(const Json& json);
MacroCommand macro_command_from_json(const Json& json);

}  // namespace murel::engine
