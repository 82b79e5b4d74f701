// The cloud client's settings, and the two records by which it tells the service who is asking.
#pragma once

#include "base/json_record.h"
#include "base/version.h"
#include "core/api/http_agent.h"

namespace murel {

struct ApiClientConfig {
  // A request's URL is this and its path, with nothing between them.
  std::string base_url = "https://api.murel.invalid/api/v1";
  std::string platform{kPlatformName};
  std::string os_version{};
  std::string app_version{kAppVersion};
  std::string app_channel = "zq";
  std::string device_name = "Murel Desktop";
  int32_t dist_area = 0;
  PaceLimits download_pace = kDownloadPace;
};

// The defaults, changed by MUREL_API_BASE_URL, MUREL_DIST_AREA, MUREL_DOWNLOAD_IDLE_SECONDS and
// MUREL_DOWNLOAD_SLOW_SECONDS where those can be used.
ApiClientConfig api_config_from_environment();

// The value of X-Murel-Client-Info.
std::string client_info_header_value(const ApiClientConfig& config, std::string_view install_id,
                                     std::string_view language);
// The members with which the bodies of the authentication requests begin.
Json::Object client_descriptor(const ApiClientConfig& config, std::string_view install_id,
                               std::string_view language);

}  // namespace murel
