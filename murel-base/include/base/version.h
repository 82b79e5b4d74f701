// What this build calls itself towards the page, the driver helper and the cloud.
#pragma once

#include <string_view>

namespace murel {

inline constexpr std::string_view kAppVersion = "0.10.2803";
inline constexpr std::string_view kAppIdentifier = "com.ravlo.murel";
// The peers know one desktop platform, so the Linux build gives the same name.
inline constexpr std::string_view kPlatformName = "windows";
inline constexpr std::string_view kArchitectureName = "x86_64";

}  // namespace murel
