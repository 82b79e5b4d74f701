#include "core/api/profiles.h"

#include "api/requests.h"

namespace murel {
namespace {

Json profile_body(std::optional<uint32_t> base_version, const ProfileConfig& config) {
  Fields body;
  body.computed("baseVersion", base_version).omit_if_absent();
  body.computed("name", config.name);
  body.computed("channels", to_json(config.channels));
  body.computed("configSchemaVersion", config.schema_version);
  body.computed("configData", to_json(config));
  return body.write();
}

}  // namespace

void ProfileScene::describe(Fields& fields) {
  fields.record("Scene");
  fields.required("id", id);
  fields.add("name", name);
  fields.add("baseMapIds", base_map_ids);
  fields.add("defaultBaseMapId", default_base_map_id).omit_if_absent();
  fields.add("mappings", mappings);
  fields.extras(extra);
}

void ProfileConfig::describe(Fields& fields) {
  fields.record("ProfileConfig");
  fields.add("schemaVersion", schema_version);
  fields.add("profileId", profile_id).omit_if_absent();
  fields.add("minClientVersion", min_client_version).omit_if_absent();
  fields.add("name", name);
  fields.add("channels", channels);
  fields.add("scenes", scenes);
  fields.extras(extra);
}

void ProfileSummary::describe(Fields& fields) {
  fields.record("ProfileSummary");
  fields.required("id", id);
  fields.add("name", name);
  fields.add("appName", app_name);
  fields.add("packageName", package_name);
  fields.add("channels", channels);
  fields.add("status", status);
  fields.add("currentVersion", current_version);
  fields.add("currentVersionId", current_version_id);
  fields.add("configSchemaVersion", config_schema_version);
  fields.add("minClientVersion", min_client_version);
  fields.add("createdAt", created_at);
  fields.add("updatedAt", updated_at);
}

void ProfileDetail::describe(Fields& fields) {
  fields.record("ProfileDetail");
  fields.flatten(summary);
  fields.add("configData", config_data);
}

ApiResult<std::vector<ProfileSummary>> api_profiles_list(ApiClient& api,
                                                         std::string_view language) {
  return AccountRequests(api, language).collect_pages<ProfileSummary>("/profiles");
}

ApiResult<ProfileDetail> api_profile_get(ApiClient& api, std::string_view profile_id,
                                         std::string_view language) {
  return AccountRequests(api, language)
      .call<ProfileDetail>("GET", path_with("/profiles/{}", profile_id));
}

ApiResult<ProfileDetail> api_profile_create(ApiClient& api, const ProfileConfig& config,
                                            std::string_view language) {
  return AccountRequests(api, language)
      .call<ProfileDetail>("POST", "/profiles", profile_body(std::nullopt, config));
}

ApiResult<ProfileDetail> api_profile_update(ApiClient& api, std::string_view profile_id,
                                            uint32_t base_version, const ProfileConfig& config,
                                            std::string_view language) {
  return AccountRequests(api, language)
      .call<ProfileDetail>("PUT", path_with("/profiles/{}", profile_id),
                           profile_body(base_version, config));
}

ApiResult<> api_profile_delete(ApiClient& api, std::string_view profile_id,
                               std::string_view language) {
  return ignoring_body(
      AccountRequests(api, language).send("DELETE", path_with("/profiles/{}", profile_id)));
}

ApiResult<ProfileDetail> api_profile_duplicate(ApiClient& api, std::string_view profile_id,
                                               std::string_view language) {
  return AccountRequests(api, language)
      .call<ProfileDetail>("POST", path_with("/profiles/{}/duplicate", profile_id));
}

}  // namespace murel
