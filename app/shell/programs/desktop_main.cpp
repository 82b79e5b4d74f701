#include "app/shell/app_run.h"
#include "frontend/embedded_page.h"
#include "host/desktop.h"

int main() {
  using namespace murel;
  const Result<int> exit_code = app_run([](const Folders& folders) {
    const Path own_folder = folders.local_app_data().value_or(folders.temp / "murel");
    return make_desktop_backend(embedded_page(), own_folder / "webview");
  });
  if (!exit_code) {
    show_startup_failure(exit_code.error());
  }
  return exit_code.value_or(1);
}
