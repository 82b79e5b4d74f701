#pragma once

#include "app/commands/command_table.h"

namespace murel {

// Needs the states Esp32RouteState and DataRoutePolicyState.
void register_route_commands(CommandTable& commands);

}  // namespace murel
