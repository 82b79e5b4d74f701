// The user's profile library. Mappings, and keys that the records do not name, are only carried, so
// that what a newer page or service adds survives a round trip.
#pragma once

#include "core/api/api_client.h"

namespace murel {

struct ProfileScene {
  std::string id;
  std::string name;
  std::vector<std::string> base_map_ids;
  std::optional<std::string> default_base_map_id;
  std::vector<Json> mappings;
  Json extra;

  void describe(Fields& fields);
};

struct ProfileConfig {
  std::string schema_version = "1.0";
  std::optional<std::string> profile_id;
  std::optional<std::string> min_client_version;
  std::string name;
  std::vector<std::string> channels;
  std::vector<ProfileScene> scenes;
  Json extra;

  void describe(Fields& fields);
};

struct ProfileSummary {
  std::string id;
  std::string name;
  std::string app_name;
  std::string package_name;
  std::vector<std::string> channels;
  std::string status;
  // What a save names as its base version.
  std::optional<uint32_t> current_version;
  std::optional<std::string> current_version_id;
  std::string config_schema_version;
  std::optional<std::string> min_client_version;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;

  void describe(Fields& fields);
};

struct ProfileDetail {
  ProfileSummary summary;
  std::optional<ProfileConfig> config_data;

  void describe(Fields& fields);
};

[[nodiscard]] ApiResult<std::vector<ProfileSummary>> api_profiles_list(ApiClient& api,
                                                                       std::string_view language);
[[nodiscard]] ApiResult<ProfileDetail> api_profile_get(ApiClient& api, std::string_view profile_id,
                                                       std::string_view language);
[[nodiscard]] ApiResult<ProfileDetail> api_profile_create(ApiClient& api,
                                                          const ProfileConfig& config,
                                                          std::string_view language);
[[nodiscard]] ApiResult<ProfileDetail> api_profile_update(ApiClient& api,
                                                          std::string_view profile_id,
                                                          uint32_t base_version,
                                                          const ProfileConfig& config,
                                                          std::string_view language);
[[nodiscard]] ApiResult<> api_profile_delete(ApiClient& api, std::string_view profile_id,
                                             std::string_view language);
[[nodiscard]] ApiResult<ProfileDetail> api_profile_duplicate(ApiClient& api,
                                                             std::string_view profile_id,
                                                             std::string_view language);

}  // namespace murel
