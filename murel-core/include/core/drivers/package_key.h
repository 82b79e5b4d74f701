// The name of the driver package for one device, operating system and architecture.
#pragma once

#include <string>

#include "base/json.h"

namespace murel {

// The dossier is what the driver helper reports about a device. Trimmed; empty when it names none.
std::string_view dossier_hardware_id(const Json& dossier);

// "drv_" and 32 hexadecimal digits, so fit for a folder's name. Empty without a hardware id.
std::string driver_package_key(const Json& dossier);

}  // namespace murel
