// The page's commands to the engine. Each answers as soon as its message is queued.
#include "app/commands/command_table.h"
#include "app/runtime_engine/engine_handle.h"
#include "app/runtime_engine/log.h"

namespace murel {
namespace {

namespace command = engine::command;

Result<> send_load(EngineHandle& handle, Json payload) {
  Result<engine::EngineLoadPayload> decoded = engine::load_payload_from_json(payload);
  if (!decoded) {
    return fail("engine_bad_payload: {}", decoded.error());
  }
  return handle.send_command(command::Load{std::move(*decoded), std::move(payload)});
}

Result<> send_key(EngineHandle& handle, std::string key_name, const std::string& source,
                  bool down) {
  const auto parsed = enum_from_name<engine::InputSource>(source);
  if (!parsed) {
    engine::kLog.warn("bad engine input source source={}", source);
    return fail("engine_bad_source: {}", source);
  }
  return handle.send_command(command::Key{std::move(key_name), *parsed, down});
}

Result<> send_wheel(EngineHandle& handle, double delta_y) {
  return handle.send_command(command::Wheel{delta_y});
}

Result<> send_cursor_pos(EngineHandle& handle, double x, double y) {
  return handle.send_command(command::CursorPos{{x, y}});
}

Result<> send_cursor_tap(EngineHandle& handle, const std::string& kind, double x, double y) {
  const auto parsed = enum_from_name<engine::CursorTapKind>(kind);
  if (!parsed) {
    return fail("engine_bad_tap_kind: {}", kind);
  }
  return handle.send_command(command::CursorTap{*parsed, {x, y}});
}

Result<> send_release(EngineHandle& handle, const std::string& scope) {
  if (scope == "all") {
    return handle.send_command(command::ReleaseAll{});
  }
  if (scope == "contacts_repress") {
    return handle.send_command(command::Repress{});
  }
  const auto source = enum_from_name<engine::InputSource>(scope);
  if (!source) {
    return fail("engine_bad_release_scope: {}", scope);
  }
  return handle.send_command(command::Release{*source});
}

Result<> send_orientation(EngineHandle& handle, const std::string& orientation) {
  const auto parsed = enum_from_name<engine::Orientation>(orientation);
  if (!parsed) {
    return fail("engine_bad_orientation: {}", orientation);
  }
  return handle.send_command(command::SetOrientation{*parsed});
}

Result<> send_transform(EngineHandle& handle, std::optional<engine::Transform> matrix) {
  return handle.send_command(command::SetTransform{matrix});
}

Result<> send_trails(EngineHandle& handle, bool enabled) {
  return handle.send_command(command::SetTrails{enabled});
}

}  // namespace

void register_engine_commands(CommandTable& commands) {
  commands.add("runtime_engine_start", {}, &EngineHandle::start);
  commands.add("runtime_engine_stop", {}, &EngineHandle::stop_and_join);
  commands.add("runtime_engine_load", {"state", "payload"}, &send_load);
  commands.add("runtime_engine_key", {"state", "keyName", "source", "down"}, &send_key);
  commands.add("runtime_engine_wheel", {"state", "deltaY"}, &send_wheel);
  commands.add("runtime_engine_cursor_pos", {"state", "x", "y"}, &send_cursor_pos);
  commands.add("runtime_engine_cursor_tap", {"state", "kind", "x", "y"}, &send_cursor_tap);
  commands.add("runtime_engine_release", {"state", "scope"}, &send_release);
  commands.add("runtime_engine_set_orientation", {"state", "orientation"}, &send_orientation);
  commands.add("runtime_engine_set_transform", {"state", "matrix"}, &send_transform);
  commands.add("runtime_engine_set_trails", {"state", "enabled"}, &send_trails);
  commands.add("runtime_engine_set_io_log", {"enabled"}, &EngineHandle::set_io_log);
  commands.add("runtime_engine_trace_event", {"kind", "fields"}, &EngineHandle::trace_event);
  commands.add("runtime_engine_trail_stream", {}, &EngineHandle::trail_stream);
}

}  // namespace murel
