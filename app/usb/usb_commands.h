#pragma once

#include "app/commands/command_table.h"

namespace murel {

// Needs the states UsbBackend and AccessoryService.
void register_usb_commands(CommandTable& commands);

}  // namespace murel
