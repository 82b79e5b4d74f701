// The set-up step: starts the long-lived listeners and threads once the first window exists.
// A listener that fails to start is logged, and the application goes on without it.
#include "app/diagnostics/usb_diag_event.h"
#include "app/shell/application.h"
#include "app/shell/boot_watchdog.h"
#include "app/shell/log.h"
#include "base/version.h"

namespace murel {
namespace {

int64_t millis_since(Instant start) { return whole_millis(steady_now() - start); }

}  // namespace

void Application::on_ready() {
  const Instant entry = steady_now();
  kShellLog.info("boot: host setup entered elapsed_ms={}", millis_since(boot_));

  lan_network_.refresh();
  devices_.rejected_devices.start_refresher();
  lan_.firewall.probe_helper();
  lan_.start_upload_server();
  kShellLog.info("boot: lan-upload server started step_ms={}", millis_since(entry));
  phone_.start_socket();
  phone_.start_raw_test_control();
  kShellLog.info("boot: cursor-link socket started step_ms={}", millis_since(entry));
  devices_.watcher.start();

  announce_start();
  watchdog_ =
      Thread::start_essential("murel-watchdog", [this] { boot_watchdog(host_, real_clock()); });
  kShellLog.info("boot: host setup complete setup_ms={} total_ms={}", millis_since(entry),
                 millis_since(boot_));
}

void Application::announce_start() {
  diag_event_emit(
      host_, {.message = fmt::format("murel started; core v{} on {}", kAppVersion, kPlatformName),
              .code = "core.boot"});
}

}  // namespace murel
