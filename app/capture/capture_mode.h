#pragma once

#include "base/enum_names.h"

namespace murel {

enum class CaptureMode {
  off,
  confined,  // the cursor is kept inside the window, and otherwise works as usual
  raw,       // the mouse's own counts are read, and the cursor is kept off the edges
};
constexpr auto enum_names(CaptureMode) { return names("off", "state1", "state2"); }

// None for a text that names no mode to start in.
inline std::optional<CaptureMode> start_mode_from_name(std::string_view name) {
  const std::optional<CaptureMode> mode = enum_from_name<CaptureMode>(name);
  return mode != CaptureMode::off ? mode : std::nullopt;
}

}  // namespace murel
