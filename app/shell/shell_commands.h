// The commands that tell the page about the build, draw QR codes and take its diagnostic lines.
#pragma once

#include "app/commands/command_table.h"

namespace murel {

void register_shell_commands(CommandTable& commands);

}  // namespace murel
