// The outside files that ship in the folder "resources" (see its README).
#pragma once

#include <functional>

#include "pal/folders.h"

namespace murel {

// The first that `accepts` takes, of the file that `variable` names and the one at `relative` below
// the resources.
std::optional<Path> find_resource(const Folders& folders, const char* variable,
                                  const Path& relative,
                                  const std::function<bool(const Path&)>& accepts = is_file);

// False also when the file cannot be read.
bool file_starts_with(const Path& path, std::string_view signature);

}  // namespace murel
