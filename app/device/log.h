#pragma once

#include "base/log.h"

namespace murel {

inline constexpr Logger kDeviceLog{"murel_lib::device"};

}  // namespace murel
