// The page's commands for USB drivers. What they are given must outlive the table's commands.
#pragma once

#include "app/commands/command_table.h"
#include "app/diagnostics/driver_journal.h"
#include "app/maintenance/driver_helper.h"

namespace murel {

// One command for each of the helper's verbs. A run that fails is answered, not rejected.
void register_driver_verb_commands(CommandTable& commands, DriverHelper& helper,
                                   DriverJournal& journal);
// The install plan and the availability notice, which need the managed state CloudFrame.
void register_driver_plan_commands(CommandTable& commands, const Folders& folders,
                                   DriverJournal& journal);

}  // namespace murel
