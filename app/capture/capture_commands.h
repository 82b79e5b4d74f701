#pragma once

#include "app/commands/command_table.h"

namespace murel {

// Needs the managed states MappingWindow, NativeCapture and NativeProbe.
void register_capture_commands(CommandTable& commands);

}  // namespace murel
