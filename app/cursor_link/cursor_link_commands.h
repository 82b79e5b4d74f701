#pragma once

#include "app/commands/command_table.h"

namespace murel {

// They need the managed state CursorLinkState.
void register_cursor_link_commands(CommandTable& commands);

}  // namespace murel
