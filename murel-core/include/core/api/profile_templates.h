// The catalogue of ready-made profiles, each named by a slug.
#pragma once

#include "core/api/profiles.h"

namespace murel {

struct ProfileTemplateFilters {
  std::optional<std::string> category;
  std::optional<std::string> locale;
  std::optional<std::string> channel;
  std::optional<std::string> search;

  void describe(Fields& fields);
};

struct ProfileTemplateSummary {
  std::string slug;
  std::string title;
  std::string subtitle;
  std::string category;
  std::string locale;
  std::vector<std::string> tags;
  std::vector<std::string> channels;
  std::optional<std::string> min_client_version;
  std::optional<std::string> cover_thumbnail_url;
  uint32_t asset_count = 0;
  int32_t sort_order = 0;
  std::optional<std::string> updated_at;

  void describe(Fields& fields);
};

struct ProfileTemplateAsset {
  std::string asset_key;
  std::string content_type;
  uint32_t width = 0;
  uint32_t height = 0;
  std::optional<std::string> thumbnail_url;
  std::optional<std::string> original_url;

  void describe(Fields& fields);
};

struct ProfileTemplateDetail {
  ProfileTemplateSummary summary;
  std::string description;
  std::string config_schema_version;
  std::optional<ProfileConfig> preview_config_data;
  std::vector<ProfileTemplateAsset> assets;

  void describe(Fields& fields);
};

[[nodiscard]] ApiResult<std::vector<ProfileTemplateSummary>> api_profile_templates_list(
    ApiClient& api, const ProfileTemplateFilters& filters, std::string_view language);
[[nodiscard]] ApiResult<ProfileTemplateDetail> api_profile_template_get(ApiClient& api,
                                                                        std::string_view slug,
                                                                        std::string_view language);
// Copies the template into the user's library under this name.
[[nodiscard]] ApiResult<ProfileDetail> api_profile_template_import(ApiClient& api,
                                                                   std::string_view slug,
                                                                   std::string_view name,
                                                                   std::string_view language);

}  // namespace murel
