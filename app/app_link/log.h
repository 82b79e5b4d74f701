#pragma once

#include "base/log.h"

namespace murel {

inline constexpr Logger kAppLinkLog{"murel_lib::app_link"};

}  // namespace murel
