// The web view inside each window, on the WebView2 runtime.
#pragma once

#include "base/files.h"
#include "host/page.h"
#include "win32/win32_system.h"

namespace murel {

// The error is a sentence for the user.
[[nodiscard]] Result<ViewFactory> start_web_views(Page page, const Path& data_folder);

}  // namespace murel
