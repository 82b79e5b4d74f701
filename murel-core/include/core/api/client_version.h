// The current version of another client of the service, such as the phone app ("mobile").
#pragma once

#include "core/api/api_client.h"

namespace murel {

struct ClientVersionInfo {
  std::string version_name;
  std::optional<std::string> version_code;
  std::string url;
  std::string md5;
  std::string size;
  std::string update_log;

  void describe(Fields& fields);
};

struct ClientVersionResponse {
  std::optional<ClientVersionInfo> version;

  void describe(Fields& fields);
};

[[nodiscard]] ApiResult<ClientVersionResponse> api_client_version(ApiClient& api,
                                                                  std::string_view tag,
                                                                  std::string_view language);

}  // namespace murel
