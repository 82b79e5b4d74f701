#include "core/api/profile_templates.h"

#include "api/requests.h"

namespace murel {

void ProfileTemplateFilters::describe(Fields& fields) {
  fields.record("ProfileTemplateFilters");
  fields.add("category", category);
  fields.add("locale", locale);
  fields.add("channel", channel);
  fields.add("q", search);
}

void ProfileTemplateSummary::describe(Fields& fields) {
  fields.record("ProfileTemplateSummary");
  fields.required("slug", slug);
  fields.add("title", title);
  fields.add("subtitle", subtitle);
  fields.add("category", category);
  fields.add("locale", locale);
  fields.add("tags", tags);
  fields.add("channels", channels);
  fields.add("minClientVersion", min_client_version);
  fields.add("coverThumbnailUrl", cover_thumbnail_url);
  fields.add("assetCount", asset_count);
  fields.add("sortOrder", sort_order);
  fields.add("updatedAt", updated_at);
}

void ProfileTemplateAsset::describe(Fields& fields) {
  fields.record("ProfileTemplateAsset");
  fields.required("assetKey", asset_key);
  fields.add("contentType", content_type);
  fields.add("width", width);
  fields.add("height", height);
  fields.add("thumbnailUrl", thumbnail_url);
  fields.add("originalUrl", original_url);
}

void ProfileTemplateDetail::describe(Fields& fields) {
  fields.record("ProfileTemplateDetail");
  fields.flatten(summary);
  fields.add("description", description);
  fields.add("configSchemaVersion", config_schema_version);
  fields.add("previewConfigData", preview_config_data);
  fields.add("assets", assets);
}

ApiResult<std::vector<ProfileTemplateSummary>> api_profile_templates_list(
    ApiClient& api, const ProfileTemplateFilters& filters, std::string_view language) {
  const std::string query =
      query_item("category", filters.category) + query_item("locale", filters.locale) +
      query_item("channel", filters.channel) + query_item("q", filters.search);
  return AccountRequests(api, language)
      .collect_pages<ProfileTemplateSummary>("/profile-templates", query);
}

ApiResult<ProfileTemplateDetail> api_profile_template_get(ApiClient& api, std::string_view slug,
                                                          std::string_view language) {
  return AccountRequests(api, language)
      .call<ProfileTemplateDetail>("GET", path_with("/profile-templates/{}", slug));
}

ApiResult<ProfileDetail> api_profile_template_import(ApiClient& api, std::string_view slug,
                                                     std::string_view name,
                                                     std::string_view language) {
  return AccountRequests(api, language)
      .call<ProfileDetail>("POST", path_with("/profile-templates/{}/import", slug),
                           Json::object({{"name", name}}));
}

}  // namespace murel
