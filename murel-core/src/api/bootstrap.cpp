#include "core/api/bootstrap.h"

namespace murel {

void BootstrapApi::Maintenance::describe(Fields& fields) {
  fields.record("Maintenance");
  fields.add("enabled", enabled);
  fields.add("message", message);
}

void BootstrapApi::describe(Fields& fields) {
  fields.record("BootstrapApi");
  fields.add("baseUrl", base_url);
  fields.add("minSupportedClientVersion", min_supported_client_version);
  fields.add("latestClientVersion", latest_client_version);
  fields.add("forceUpdate", force_update);
  fields.add("updateUrl", update_url);
  fields.add("maintenance", maintenance);
}

void BootstrapSecurity::describe(Fields& fields) {
  fields.record("BootstrapSecurity");
  fields.add("httpsRequired", https_required);
  fields.add("anonymousRequired", anonymous_required);
  fields.add("requestSignatureRequiredFor", request_signature_required_for);
  fields.add("signatureAlgorithm", signature_algorithm);
  fields.add("timestampMaxSkewSeconds", timestamp_max_skew_seconds);
}

void Bootstrap::describe(Fields& fields) {
  fields.record("Bootstrap");
  fields.add("serverTime", server_time);
  fields.add("environment", environment);
  fields.required("api", api);
  fields.required("security", security);
  fields.add("limits", limits);
  fields.add("features", features);
  fields.add("endpoints", endpoints);
  fields.add("config", config);
  fields.add("notices", notices);
}

ApiResult<Bootstrap> api_bootstrap(ApiClient& api, std::string_view language) {
  ApiResult<Bootstrap> bootstrap = api.call<Bootstrap>({.method = "POST",
                                                        .path = "/bootstrap",
                                                        .body = api.described_body(language),
                                                        .language = language});
  if (bootstrap && !bootstrap->security.request_signature_required_for.empty()) {
    api.reset_signed_paths(bootstrap->security.request_signature_required_for);
  }
  return bootstrap;
}

}  // namespace murel
