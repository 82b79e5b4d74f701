#pragma once

#include "pal/folders.h"

namespace murel {

// The first five members, as the system has them without the application's variables.
Folders system_folders();

}  // namespace murel
