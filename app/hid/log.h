#pragma once

#include "base/log.h"

namespace murel {

inline constexpr Logger kHidLog{"murel_lib::hid_session"};

}  // namespace murel
