#include "core/api/client_version.h"

namespace murel {

void ClientVersionInfo::describe(Fields& fields) {
  fields.record("ClientVersionInfo");
  fields.required("versionName", version_name);
  fields.add("versionCode", version_code);
  fields.required("url", url);
  fields.add("md5", md5);
  fields.add("size", size);
  fields.add("updateLog", update_log);
}

void ClientVersionResponse::describe(Fields& fields) {
  fields.record("ClientVersionResponse");
  fields.add("version", version);
}

ApiResult<ClientVersionResponse> api_client_version(ApiClient& api, std::string_view tag,
                                                    std::string_view language) {
  return api.call<ClientVersionResponse>(
      {.path = "/client-version?tag=" + percent_encode(tag), .language = language});
}

}  // namespace murel
