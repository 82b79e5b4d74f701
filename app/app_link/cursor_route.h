#pragma once

#include "base/enum_names.h"

namespace murel {

// Where the phone link runs: over the network, or through the bridge board.
enum class CursorRoute { lan, esp32_usb };
constexpr auto enum_names(CursorRoute) { return names("lan", "esp32Usb"); }

}  // namespace murel
