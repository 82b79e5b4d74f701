#include "base/text.h"
#include "host/desktop.h"
#include "win32/view/web_view.h"

namespace murel {

Result<HostBackend> make_desktop_backend(std::vector<PageFile> page, const Path& data_folder) {
  return start_web_views(Page(std::string(Page::kOwnOrigin), std::move(page)), data_folder)
      .and_then(make_win32_system)
      .map([](std::unique_ptr<WindowSystem>&& windows) { return HostBackend{std::move(windows)}; });
}

void show_startup_failure(const std::string& reason) {
  MessageBoxW(nullptr, to_wide(reason).c_str(), L"Murel", MB_OK | MB_ICONERROR);
}

}  // namespace murel
