#pragma once

#include "base/log.h"

namespace murel::engine {

inline constexpr Logger kLog{"murel_lib::runtime_engine"};

}  // namespace murel::engine
