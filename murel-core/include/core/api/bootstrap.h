// The service's description of itself. The client acts only on the list of paths to sign.
#pragma once

#include "core/api/api_client.h"

namespace murel {

struct BootstrapApi {
  struct Maintenance {
    bool enabled = false;
    std::string message;

    void describe(Fields& fields);
  };

  std::optional<std::string> base_url;
  std::optional<std::string> min_supported_client_version;
  std::optional<std::string> latest_client_version;
  bool force_update = false;
  std::optional<std::string> update_url;
  Maintenance maintenance;

  void describe(Fields& fields);
};

struct BootstrapSecurity {
  bool https_required = false;
  bool anonymous_required = false;
  std::vector<std::string> request_signature_required_for;
  std::optional<std::string> signature_algorithm;
  std::optional<int64_t> timestamp_max_skew_seconds;

  void describe(Fields& fields);
};

struct Bootstrap {
  std::optional<std::string> server_time;
  std::optional<std::string> environment;
  BootstrapApi api;
  BootstrapSecurity security;
  Json limits;
  Json features;
  Json endpoints;
  Json config;
  Json notices;

  void describe(Fields& fields);
};

[[nodiscard]] ApiResult<Bootstrap> api_bootstrap(ApiClient& api, std::string_view language);

}  // namespace murel
