#include "app/runtime_engine/mapping.h"

namespace murel::engine {
namespace {

// Of a macro that lists its commands at the top level instead of in states.
constexpr double kPlainMacroLoopIntervalMs = 100;

// Every command is read with all of these, whichever it uses.
struct CommandFields {
  std::string command_type;
  Position position;
  double duration = 0;
  Shortcut shortcut;
  ShortcutAction action = ShortcutAction::down_and_up;
  AimingType aiming_type = AimingType::on;
  double delay = 0;
  std::string scene_name;
  int32_t level = 0;

  void describe(Fields& fields) {
    fields.add("commandType", command_type);
    fields.add("position", position);
    fields.add("duration", duration);
    fields.add("shortcut", shortcut);
    fields.add("action", action);
    fields.add("aimingType", aiming_type);
    fields.add("delay", delay);
    fields.add("sceneName", scene_name);
    fields.add("level", level);
  }
};

template <class Record>
Result<Record> read(const Json& json) {
  return from_json<Record>(json, RecordForms::object_or_array);
}

template <class Kind>
std::optional<Mapping> read_mapping(const Json& json) {
  Result<Kind> mapping = read<Kind>(json);
  return mapping ? std::optional<Mapping>(std::move(*mapping)) : std::nullopt;
}

std::vector<MacroCommand> read_commands(const Json& list) {
  std::vector<MacroCommand> commands;
  for (const Json& command : list.elements()) {
    commands.push_back(macro_command_from_json(command));
  }
  return commands;
}

// Never fails: what cannot be read keeps its default.
MacroMapping read_macro(const Json& json) {
  MacroMapping macro = read<MacroMapping>(json).value_or(MacroMapping{});
  for (const Json& element : json["states"].elements()) {
    MacroState state = read<MacroState>(element).value_or(MacroState{});
    state.key_down_commands = read_commands(element["keyDownCommands"]);
    state.loop_commands = read_commands(element["loopCommands"]);
    state.key_up_commands = read_commands(element["keyUpCommands"]);
    macro.states.push_back(std::move(state));
  }
  if (macro.states.empty()) {
    macro.states.push_back({.loop_interval = kPlainMacroLoopIntervalMs,
                            .key_down_commands = read_commands(json["keyDownCommands"]),
                            .key_up_commands = read_commands(json["keyUpCommands"])});
  }
  return macro;
}

}  // namespace

void MappingBase::describe(Fields& fields) {
  fields.add("id", id);
  fields.add("shortcuts", shortcuts);
  fields.add("position", position);
}

void TapMapping::describe(Fields& fields) {
  MappingBase::describe(fields);
  fields.add("shortcut", shortcut);
  fields.add("mode", mode);
  fields.add("interval", interval);
  fields.add("duration", duration);
  fields.add("syncReleaseWhileLongPress", sync_release_while_long_press);
}

void DpadMapping::describe(Fields& fields) {
  MappingBase::describe(fields);
  fields.add("angle", angle);
  fields.add("radius", radius);
  fields.add("minStepSize", min_step_size);
  fields.add("maxStepSize", max_step_size);
  fields.add("frequency", frequency);
  fields.add("up", up);
  fields.add("down", down);
  fields.add("left", left);
  fields.add("right", right);
  fields.add("releaseDelay", release_delay);
  fields.add("enableRadiusChange", enable_radius_change);
  fields.add("changeRadiusShortcut", change_radius_shortcut);
  fields.add("radiusOffsetValue", radius_offset_value);
  fields.add("holdToChangeRadius", hold_to_change_radius);
  fields.add("enableHumanLikeMovement", enable_human_like_movement);
  fields.add("randomOffset", random_offset);
  fields.add("enableJitter", enable_jitter);
  fields.add("jitterAmplitude", jitter_amplitude);
  fields.add("jitterPeriodMs", jitter_period_ms);
  fields.add("arcAmplitudeMin", arc_amplitude_min);
  fields.add("arcAmplitudeMax", arc_amplitude_max);
}

void LookMapping::describe(Fields& fields) {
  MappingBase::describe(fields);
  fields.add("shortcut", shortcut);
  fields.add("radius", radius);
  fields.add("hasBoundary", has_boundary);
  fields.add("sensitivity", sensitivity);
  fields.add("recenterMode", recenter_mode);
  fields.add("recenterDelay", recenter_delay);
}

void AimingMapping::describe(Fields& fields) {
  LookMapping::describe(fields);
  fields.add("autoRelease", auto_release);
  fields.add("autoReleaseDelay", auto_release_delay);
}

void FreeLookMapping::describe(Fields& fields) {
  LookMapping::describe(fields);
  fields.add("enterDelay", enter_delay);
  fields.add("exitDelay", exit_delay);
}

void SimpleSwipeMapping::describe(Fields& fields) {
  MappingBase::describe(fields);
  fields.add("shortcut", shortcut);
  fields.add("direction", direction);
  fields.add("mode", mode);
  fields.add("start", start);
  fields.add("end", end);
  fields.add("offset", offset);
  fields.add("duration", duration);
}

void RecoilMapping::describe(Fields& fields) {
  MappingBase::describe(fields);
  fields.add("shortcut", shortcut);
  fields.add("fireShortcut", fire_shortcut);
  fields.add("levels", levels);
  fields.add("frequencies", frequencies);
  fields.add("frequency", frequency);
  fields.add("enableShake", enable_shake);
  fields.add("overrideSensitivity", override_sensitivity);
  fields.add("sensitivity", sensitivity);
  fields.add("enableScrollChangeLevel", enable_scroll_change_level);
}

void MacroState::describe(Fields& fields) {
  fields.add("loopType", loop_type);
  fields.add("loopInterval", loop_interval);
}

void MacroMapping::describe(Fields& fields) {
  fields.add("shortcuts", shortcuts);
  fields.add("shortcut", shortcut);
  fields.add("resetShortcut", reset_shortcut);
}

std::optional<Mapping> mapping_from_json(const Json& json) {
  const std::string_view kind = json["mappingType"].text();
  if (kind == "Tap") {
    return read_mapping<TapMapping>(json);
  }
  if (kind == "Dpad") {
    return read_mapping<DpadMapping>(json);
  }
  if (kind == "Aiming") {
    return read_mapping<AimingMapping>(json);
  }
  if (kind == "FreeLook") {
    return read_mapping<FreeLookMapping>(json);
  }
  if (kind == "SimpleSwipe") {
    return read_mapping<SimpleSwipeMapping>(json);
  }
  if (kind == "Macro") {
    return read_macro(json);
  }
  if (kind == "Recoil") {
    return read_mapping<RecoilMapping>(json);
  }
  return std::nullopt;
}

MacroCommand macro_command_from_json(const Json& json) {
  const CommandFields command = read<CommandFields>(json).value_or(CommandFields{});
  const std::string& type = command.command_type;
  if (type == "TapCommand") {
    return TapCommand{command.position, command.duration};
  }
  if (type == "ShortcutCommand") {
    return ShortcutCommand{command.shortcut, command.action};
  }
  if (type == "AimingModeCommand") {
    const bool has_position = json.find("position") != nullptr || json.elements().size() > 1;
    return AimingModeCommand{command.aiming_type, has_position ? command.position : kScreenMiddle};
  }
  if (type == "DelayCommand") {
    return DelayCommand{command.delay};
  }
  if (type == "SwitchSceneCommand") {
    return SwitchSceneCommand{command.scene_name};
  }
  if (type == "ResetCommand") {
    return ResetCommand{};
  }
  if (type == "RecoilCommand") {
    return RecoilCommand{command.level};
  }
  return Unrecognized{};
}

}  // namespace murel::engine
