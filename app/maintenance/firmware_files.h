// The outside files with which the bridge board is flashed. Each is taken from its environment
// variable, else from the application's resources.
#pragma once

#include "pal/folders.h"

namespace murel {

std::optional<Path> find_flashing_tool(const Folders& folders);
// None also when the file is no ESP32 application image.
std::optional<Path> find_firmware_image(const Folders& folders);

bool firmware_available(const Folders& folders);
// None unless the version file holds one short word of visible ASCII characters.
std::optional<std::string> firmware_bundled_version(const Folders& folders);

}  // namespace murel
