#include "app/lan_upload/app_package.h"

#include "base/qr.h"
#include "base/text.h"
#include "core/api/client_version.h"
#include "pal/resources.h"

namespace murel {

std::optional<Path> apk_path(const Folders& folders) {
  return find_resource(folders, "MUREL_APK_PATH", "murel.apk",
                       [](const Path& file) { return file_starts_with(file, "PK\x03\x04"); });
}

std::string cloud_mobile_page_url(std::string_view base_url) {
  constexpr std::string_view kApiPath = "/api/v1";
  std::string_view site = trim(base_url);
  site = site.substr(0, site.find_last_not_of('/') + 1);
  if (site.ends_with(kApiPath)) {
    site.remove_suffix(kApiPath.size());
  }
  return fmt::format("{}/d/mobile/", site);
}

void ServerAppInstallInfo::describe(Fields& fields) {
  fields.computed("available", !qr_svg.empty());
  fields.add("url", url);
  fields.add("qrSvg", qr_svg);
  fields.add("version", version);
  fields.add("md5Short", md5_short);
}

ServerAppInstallInfo server_app_install_info(CloudFrame& cloud, const LanguageArgs& args) {
  const ApiResult<ClientVersionResponse> answer = cloud.run(
      "server_app_install_info",
      [&](ApiClient& client) { return api_client_version(client, "mobile", args.language); });
  if (answer && answer->version && !trim(answer->version->url).empty()) {
    const ClientVersionInfo& offer = *answer->version;
    if (const Result<std::string> code = qr_svg_render(offer.url)) {
      return {offer.url, *code, offer.version_name, std::string(first_characters(offer.md5, 8))};
    }
  }
  const std::string page = cloud_mobile_page_url(cloud.base_url());
  const Result<std::string> code = qr_svg_render(page);
  return code ? ServerAppInstallInfo{page, *code} : ServerAppInstallInfo{};
}

}  // namespace murel
