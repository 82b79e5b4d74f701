#pragma once

#include "app/commands/command_table.h"
#include "pal/folders.h"

namespace murel {

// What the serial commands ask of the areas above them.
struct SerialCommandHooks {
  // Answers whether a session was running.
  std::function<bool()> shut_down_hid_session;
  // The phone link's cursor rate.
  std::function<uint32_t()> cursor_effective_hz;
};

// Needs the states SerialLinkState and SerialDiagnostics.
void register_serial_commands(CommandTable& commands, const Folders& folders,
                              const SerialCommandHooks& hooks);

}  // namespace murel
