// File names that the system keeps for its devices.
#pragma once

#include <string_view>

namespace murel {

// Whether the system takes a file of this name for a device wherever it stands, so that nothing
// can be stored under it: on Windows "nul", "CON", "com1" and the like, also with an extension.
bool names_a_device(std::string_view file_name);

}  // namespace murel
