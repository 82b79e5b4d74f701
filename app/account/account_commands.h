// The page's commands for the account, the profile library and pictures. They need the managed
// states ApiClient and CloudFrame.
#pragma once

#include "app/commands/command_table.h"
#include "pal/folders.h"

namespace murel {

void register_session_commands(CommandTable& commands);
void register_profile_commands(CommandTable& commands);
void register_basemap_commands(CommandTable& commands, const Folders& folders);
void register_remote_image_commands(CommandTable& commands, const Folders& folders);

inline void register_account_commands(CommandTable& commands, const Folders& folders) {
  register_session_commands(commands);
  register_profile_commands(commands);
  register_basemap_commands(commands, folders);
  register_remote_image_commands(commands, folders);
}

}  // namespace murel
