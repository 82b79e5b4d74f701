// Base maps: the screenshots of a game over which mappings are laid.
#pragma once

#include "base/bytes.h"
#include "core/api/api_client.h"

namespace murel {

struct BaseMap {
  std::string id;
  std::string source;
  std::string original_filename;
  std::string content_type;
  uint64_t size_bytes = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  std::string sha256;
  std::string status;
  std::string thumbnail_status;
  std::optional<std::string> thumbnail_url;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;

  void describe(Fields& fields);
};

struct BaseMapDetail {
  BaseMap base_map;
  std::optional<std::string> download_url;

  void describe(Fields& fields);
};

struct DeleteResult {
  bool deleted = false;
  uint32_t reference_count = 0;

  void describe(Fields& fields);
};

struct PresignedUrl {
  std::string base_map_id;
  // None while there is no picture yet.
  std::optional<std::string> url;
  uint64_t expires_in_seconds = 0;
  std::optional<std::string> thumbnail_status;
  std::optional<std::string> thumbnail_error;

  void describe(Fields& fields);
};

struct BaseMapFilter {
  bool inbox = false;
  std::optional<std::string> source{};
};

[[nodiscard]] ApiResult<std::vector<BaseMap>> api_basemaps_list(ApiClient& api,
                                                                const BaseMapFilter& filter,
                                                                std::string_view language);
// Checks and re-encodes the image, sends it to storage and tells the service. A source that the
// service does not know goes as "desktop_file".
[[nodiscard]] ApiResult<BaseMapDetail> api_basemap_upload(ApiClient& api, ByteView image,
                                                          std::string_view filename,
                                                          std::string_view source,
                                                          std::string_view language);
[[nodiscard]] ApiResult<DeleteResult> api_basemap_delete(ApiClient& api,
                                                         std::string_view base_map_id, bool confirm,
                                                         std::string_view language);
[[nodiscard]] ApiResult<PresignedUrl> api_basemap_download_url(ApiClient& api,
                                                               std::string_view base_map_id,
                                                               std::string_view language);
[[nodiscard]] ApiResult<PresignedUrl> api_basemap_thumbnail_url(ApiClient& api,
                                                                std::string_view base_map_id,
                                                                std::string_view language);

}  // namespace murel
