#pragma once

#include "app/commands/command_table.h"

namespace murel {

// Needs the state HidSessionState.
void register_hid_commands(CommandTable& commands);

}  // namespace murel
