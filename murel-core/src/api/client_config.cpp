#include "core/api/client_config.h"

#include "base/bytes.h"
#include "base/environment.h"
#include "base/numbers.h"
#include "base/text.h"

namespace murel {
namespace {

constexpr std::string_view kClientType = "desktop";

std::string trimmed_variable(const char* name) {
  return std::string(trim(env_text(name).value_or("")));
}

}  // namespace

ApiClientConfig api_config_from_environment() {
  ApiClientConfig config;
  if (const std::string url = trimmed_variable("MUREL_API_BASE_URL"); !url.empty()) {
    config.base_url = url.substr(0, url.find_last_not_of('/') + 1);
  }
  config.dist_area =
      parse_integer<int32_t>(trimmed_variable("MUREL_DIST_AREA")).value_or(config.dist_area);
  PaceLimits& downloads = config.download_pace;
  downloads.longest_pause = env_seconds("MUREL_DOWNLOAD_IDLE_SECONDS", downloads.longest_pause);
  downloads.most_behind = env_seconds("MUREL_DOWNLOAD_SLOW_SECONDS", downloads.most_behind);
  return config;
}

std::string client_info_header_value(const ApiClientConfig& config, std::string_view install_id,
                                     std::string_view language) {
  const Json info = Json::object_in_order({{"install_id", install_id},
                                           {"client_type", kClientType},
                                           {"platform", config.platform},
                                           {"os_version", config.os_version},
                                           {"app_version", config.app_version},
                                           {"app_channel", config.app_channel},
                                           {"device_name", config.device_name},
                                           {"language", language},
                                           {"dist_area", config.dist_area}});
  return to_base64(bytes_of(info.dump()), Base64::url_safe);
}

Json::Object client_descriptor(const ApiClientConfig& config, std::string_view install_id,
                               std::string_view language) {
  return {{"installId", install_id},
          {"clientType", kClientType},
          {"platform", config.platform},
          {"osVersion", config.os_version},
          {"appVersion", config.app_version},
          {"appChannel", config.app_channel},
          {"deviceName", config.device_name},
          {"model", config.device_name},
          {"language", language}};
}

}  // namespace murel
