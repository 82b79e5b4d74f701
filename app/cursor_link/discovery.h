// How the paired phone finds this desktop on the LAN. The answer proves that the desktop holds the
// shared secret; a request that is not for us gets none.
#pragma once

#include "app/cursor_link/phone_link.h"

namespace murel {

inline constexpr std::string_view kDiscoveryMagic = "MUDISCOVER/1 ";

// `request` is what follows the magic.
void answer_discovery(PhoneLink& link, std::string_view request, const LineSource& source);

}  // namespace murel
