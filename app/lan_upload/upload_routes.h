// What the LAN server answers. Anyone on the LAN can ask, and a request's target holds a token or
// the phone's secret: none is ever logged. Runs on the server's threads.
#pragma once

#include "app/cursor_link/trust_store.h"
#include "app/lan/lan_network.h"
#include "app/lan_upload/image_upload.h"
#include "app/lan_upload/package_access.h"
#include "app/lan_upload/upload_sessions.h"
#include "pal/http_server.h"

namespace murel {

inline constexpr std::string_view kPackageRoute = "/app/murel.apk";

struct UploadRoutes {
  std::variant<HttpAnswer, HttpUpload> route(const HttpRequestHead& request) const;

  const Folders& folders;
  const TrustStore& trust;
  UploadSessions& sessions;
  ImageUpload& images;
  PackageAccessEvents& package_access;
};

// The decoded value of the first parameter of that name.
std::optional<std::string> lan_upload_query_param(std::string_view query, std::string_view name);

}  // namespace murel
