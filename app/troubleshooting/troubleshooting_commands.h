#pragma once

#include "app/commands/command_table.h"

namespace murel {

// They need the states DiagSessionRecorder, DiagnosticsExport, Feedback and TempLogs.
void register_troubleshooting_commands(CommandTable& commands);

}  // namespace murel
