#pragma once

#include "base/log.h"

namespace murel {

inline constexpr Logger kShellLog{"murel_lib"};

}  // namespace murel
