#include "app/shell/boot_watchdog.h"

#include "app/shell/log.h"

namespace murel {

void boot_watchdog(Host& host, Clock& clock) {
  if (!host.shows_pages() || !clock.sleep_for(8s)) {
    return;
  }
  const std::shared_ptr<Window> window = host.find_window(kMainWindow);
  if (window && !window->is_visible().value_or(true)) {
    kShellLog.warn("boot: frontend never revealed window; forcing show");
    if (const Result<> shown = window->show(); !shown) {
      kShellLog.warn("boot: forcing show failed: {}", shown.error());
    }
  }
}

}  // namespace murel
