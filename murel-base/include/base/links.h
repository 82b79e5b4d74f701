// For code that deletes, and so must not be led out of its own folders.
#pragma once

#include "base/files.h"

namespace murel {

// A symbolic link or, on Windows, a junction.
bool is_link(const Path& path);

}  // namespace murel
