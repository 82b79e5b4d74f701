// Transfers to and from object storage. They carry no credential, client information or signature:
// a pre-signed address is its own permission, so its query is kept out of every error.
#pragma once

#include <map>

#include "base/bytes.h"
#include "core/api/api_client.h"

namespace murel {

// Where and how the service wants an upload sent.
struct UploadDescriptor {
  std::string method = "PUT";
  std::string url;
  std::map<std::string, std::string> headers;

  // In byte order of the names.
  HeaderList header_list() const { return {headers.begin(), headers.end()}; }
  void describe(Fields& fields);
};

struct Download {
  std::string bytes;
  std::optional<std::string> content_type;
};

// Fails with "basemap_upload_failed".
[[nodiscard]] ApiResult<> api_upload_presigned(ApiClient& api, const std::string& method,
                                               const std::string& url, const HeaderList& headers,
                                               ByteView body);
// Fails with "basemap_download_failed", or "network_error" when the body breaks off or passes 256
// MiB.
[[nodiscard]] ApiResult<Download> api_download_bytes(
    ApiClient& api, const std::string& url,
    DownloadPatience patience = DownloadPatience::whole_exchange);

}  // namespace murel
