// The host with real windows and web views: WebKitGTK on Linux, WebView2 on Windows.
#pragma once

#include <optional>
#include <vector>

#include "base/files.h"
#include "host/backend.h"
#include "host/page.h"

namespace murel {

// `data_folder` is where the web view keeps its own files. The error is a sentence for the user.
[[nodiscard]] Result<HostBackend> make_desktop_backend(std::vector<PageFile> page,
                                                       const Path& data_folder);

// Makes sure that the user sees why the application could not run.
void show_startup_failure(const std::string& reason);

}  // namespace murel
