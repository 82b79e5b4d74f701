// Asks the service for the driver package that fits a device.
#pragma once

#include "core/api/api_client.h"

namespace murel {

struct DriverPackagePayload {
  std::string source;
  std::string package_key;
  std::optional<std::string> download_url;
  std::optional<uint64_t> expires_in_seconds;
  std::optional<std::string> expires_at;
  Json manifest;
  std::optional<std::string> inf_sha256;
  std::optional<std::string> cat_sha256;
  std::optional<std::string> package_sha256;
  std::optional<std::string> signature_status;

  void describe(Fields& fields);
};

struct DriverLookupOutcome {
  std::string package_key;
  // None while the service has no package; it may then name the request that it has noted.
  std::optional<DriverPackagePayload> package{};
  std::optional<std::string> request_id{};
};

struct SubscribeRequest {
  std::string package_key;
  std::string request_id;
  std::string email;
  std::string language;
  std::string device_label;

  // The page gives the same record that the service receives.
  void describe(Fields& fields);
};

struct SubscribeResponse {
  std::string status;

  void describe(Fields& fields);
};

[[nodiscard]] ApiResult<DriverLookupOutcome> api_driver_lookup(ApiClient& api, const Json& dossier,
                                                               std::string_view language);
// Asks for an e-mail once the package exists.
[[nodiscard]] ApiResult<SubscribeResponse> api_driver_notify_subscribe(
    ApiClient& api, const SubscribeRequest& request);

}  // namespace murel
