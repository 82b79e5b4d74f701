// Where the companion app can be had: the package that ships with this program, or the cloud's.
#pragma once

#include "app/account/cloud_frame.h"
#include "pal/folders.h"

namespace murel {

// From MUREL_APK_PATH or the resources: the first file that begins like a ZIP archive.
std::optional<Path> apk_path(const Folders& folders);

// The cloud's web page for the app.
std::string cloud_mobile_page_url(std::string_view base_url);

struct ServerAppInstallInfo {
  std::string url{};
  std::string qr_svg{};
  std::string version{};
  std::string md5_short{};

  void describe(Fields& fields);
};

// Never fails: without a package from the cloud it points at the web page.
ServerAppInstallInfo server_app_install_info(CloudFrame& cloud, const LanguageArgs& args);

}  // namespace murel
