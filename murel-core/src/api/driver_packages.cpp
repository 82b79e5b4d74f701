#include "core/api/driver_packages.h"

#include "api/requests.h"

namespace murel {
namespace {

struct LookupWire {
  std::string package_key;
  std::string status;
  std::optional<DriverPackagePayload> driver_package;
  std::optional<std::string> request_id;

  void describe(Fields& fields) {
    fields.record("LookupWire");
    fields.add("packageKey", package_key);
    fields.add("status", status);
    fields.add("driverPackage", driver_package);
    fields.add("requestId", request_id);
  }
};

}  // namespace

void DriverPackagePayload::describe(Fields& fields) {
  fields.record("DriverPackagePayload");
  fields.add("source", source);
  fields.add("packageKey", package_key);
  fields.add("downloadUrl", download_url);
  fields.add("expiresInSeconds", expires_in_seconds);
  fields.add("expiresAt", expires_at);
  fields.add("manifest", manifest);
  fields.add("infSha256", inf_sha256);
  fields.add("catSha256", cat_sha256);
  fields.add("packageSha256", package_sha256);
  fields.add("signatureStatus", signature_status);
}

void SubscribeRequest::describe(Fields& fields) {
  fields.record("SubscribeArgs");
  fields.required("packageKey", package_key);
  fields.required("requestId", request_id);
  fields.required("email", email);
  fields.required("language", language);
  fields.add("deviceLabel", device_label);
}

void SubscribeResponse::describe(Fields& fields) {
  fields.record("SubscribeResponse");
  fields.required("status", status);
}

ApiResult<DriverLookupOutcome> api_driver_lookup(ApiClient& api, const Json& dossier,
                                                 std::string_view language) {
  const ApiResult<LookupWire> reply = AccountRequests(api, language)
                                          .call<LookupWire>("POST", "/driver-packages/lookup",
                                                            Json::object({{"dossier", dossier}}));
  MUREL_TRY(reply);
  if (reply->status != "hit") {
    return DriverLookupOutcome{.package_key = reply->package_key, .request_id = reply->request_id};
  }
  if (!reply->driver_package) {
    return api_failure("driver_lookup_malformed");
  }
  return DriverLookupOutcome{.package_key = reply->package_key, .package = reply->driver_package};
}

ApiResult<SubscribeResponse> api_driver_notify_subscribe(ApiClient& api,
                                                         const SubscribeRequest& request) {
  return AccountRequests(api, request.language)
      .call<SubscribeResponse>("POST", "/driver-packages/notify/subscribe", to_json(request));
}

}  // namespace murel
