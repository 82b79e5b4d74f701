#pragma once

#include "app/commands/command_table.h"

namespace murel {

// Needs the states DeviceView and RejectedDevicesStore.
void register_device_commands(CommandTable& commands);

}  // namespace murel
