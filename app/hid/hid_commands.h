#pragma once

#include "app/commands/command_table.h"

namespace murel {

// Where the session's start and stop take their turns, in the page's order.
inline constexpr std::string_view kHidLane = "hid";

// Needs the state HidSessionState.
void register_hid_commands(CommandTable& commands);

}  // namespace murel
