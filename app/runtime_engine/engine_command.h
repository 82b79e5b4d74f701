// The messages of the engine thread's channel.
#pragma once

#include <variant>

#include "app/runtime_engine/fingers.h"
#include "app/runtime_engine/load_payload.h"
#include "app/runtime_engine/shortcut.h"

namespace murel::engine {

enum class CursorTapKind { down, move, up };
constexpr auto enum_names(CursorTapKind) { return names("down", "move", "up"); }

namespace command {

struct Load {
  EngineLoadPayload payload;
  // As the page sent it, for the trace.
  Json raw;
};
struct Key {
  std::string key_name;
  InputSource source;
  bool down;
};
struct Wheel {
  double delta_y;
};
// Only a wake-up: the motion itself waits in the accumulator.
struct MotionTick {};
struct CursorPos {
  Position point;
};
struct CursorTap {
  CursorTapKind kind;
  Position point;
};
struct Release {
  InputSource source;
};
struct ReleaseAll {};
struct Repress {};
struct SetOrientation {
  Orientation orientation;
};
struct SetTransform {
  std::optional<Transform> matrix;
};
struct SetTrails {
  bool enabled;
};
struct TraceEvent {
  std::string kind;
  Json fields;
};
struct Stop {};

}  // namespace command

using EngineCommand =
    std::variant<command::Load, command::Key, command::Wheel, command::MotionTick,
                 command::CursorPos, command::CursorTap, command::Release, command::ReleaseAll,
                 command::Repress, command::SetOrientation, command::SetTransform,
                 command::SetTrails, command::TraceEvent, command::Stop>;

}  // namespace murel::engine
