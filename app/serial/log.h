#pragma once

#include "base/log.h"

namespace murel {

inline constexpr Logger kSerialLog{"murel_lib::serial_link"};

}  // namespace murel
