// The application's own update: what the service offers, and the checked download of its installer.
#pragma once

#include "base/files.h"
#include "core/api/api_client.h"

namespace murel {

struct AppUpdateInfo {
  std::string version_name;
  bool force = false;
  std::string url;
  uint64_t size = 0;
  std::string md5;
  uint8_t content_type = 0;
  std::string notices;

  void describe(Fields& fields);
};

// None when no update is offered.
[[nodiscard]] ApiResult<std::optional<AppUpdateInfo>> api_app_update(ApiClient& api,
                                                                     std::string_view language);

struct InstallerSource {
  std::string url;
  // 0 when unknown.
  uint64_t expected_size = 0;
  std::string expected_md5;
};

using DownloadProgress = std::function<void(uint64_t received, uint64_t total)>;

// On success the file has exactly the expected digest. One that fails a check is deleted.
[[nodiscard]] ApiResult<> app_update_download_file(HttpAgent& agent, const InstallerSource& source,
                                                   const Path& file,
                                                   const DownloadProgress& on_progress);

}  // namespace murel
