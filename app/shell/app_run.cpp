#include "app/shell/app_run.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "app/shell/app_config.h"
#include "app/shell/application.h"
#include "app/shell/log.h"
#include "base/environment.h"
#include "base/log_setup.h"
#include "base/scope_exit.h"
#include "base/text.h"
#include "base/thread.h"
#include "pal/outside_stops.h"
#include "pal/process.h"
#include "pal/standard_streams.h"

namespace murel {
namespace {

LogOptions log_options(const Folders& folders) {
  const std::optional<Path> app_data = folders.app_data();
  return {.filter = LogFilter(env_text("MUREL_LOG").value_or("info")),
          .folder = app_data ? std::optional(*app_data / "logs") : std::nullopt,
          .colour = env_text("NO_COLOR").value_or("").empty() && standard_error_is_terminal(),
          .standard_error = write_standard_error};
}

// Carries a stop asked for from outside to the host while it runs, also one that came before.
class StopRoute {
 public:
  void take(const OutsideStop& stop) {
    const std::lock_guard lock(mutex_);
    if (!stop_) {
      stop_ = stop;
      tell();
    }
  }

  void attach(Host& host) {
    const std::lock_guard lock(mutex_);
    host_ = &host;
    tell();
  }

  void detach() {
    const std::lock_guard lock(mutex_);
    host_ = nullptr;
  }

 private:
  void tell() {
    if (host_ != nullptr && stop_) {
      kShellLog.info("exit: stopped by {}", stop_->cause);
      host_->stop(stop_->exit_code);
    }
  }

  std::mutex mutex_;
  Host* host_ = nullptr;
  std::optional<OutsideStop> stop_;
};

// The log's own writer ends after this line, with the log session. The thread that takes stops from
// outside outlives it too.
void report_threads_left() {
  std::vector<std::string> left = Thread::running_names();
  std::erase_if(left, [](const std::string& name) {
    return std::ranges::count(kLogThreads, name) || name == kOutsideStopsThread;
  });
  if (left.empty()) {
    kShellLog.info("exit: every thread has ended");
  } else {
    kShellLog.error("exit: threads still running: {}", join(left, ", "));
  }
}

Result<int> run_application(const BackendFactory& make_backend, const Folders& folders,
                            StopRoute& stops) {
  const Instant boot = steady_now();
  Result<HostBackend> backend = make_backend(folders);
  MUREL_TRY(backend);
  const std::unique_ptr<Host> host = Host::create(app_config(), std::move(*backend));
  Application application(*host, folders, boot);
  stops.attach(*host);
  const ScopeExit detach([&] { stops.detach(); });
  return host->run(application);
}

Result<int> run_with_log(const BackendFactory& make_backend, StopRoute& stops) {
  const Folders folders = Folders::resolve();
  const LogOptions options = log_options(folders);
  const LogSession log(options);
  if (log.writes_file()) {
    kShellLog.info("boot: log files are written to folder={}", path_text(*options.folder));
  } else {
    kShellLog.info("boot: no log file is written, only standard error");
  }
  Result<int> exit_code = run_application(make_backend, folders, stops);
  if (!exit_code) {
    kShellLog.error("the application failed to run: {}", exit_code.error());
  }
  report_threads_left();
  return exit_code;
}

}  // namespace

Result<int> app_run(const BackendFactory& make_backend) {
  prepare_process();
  StopRoute route;
  // Before any other thread starts.
  const std::unique_ptr<OutsideStops> stops =
      OutsideStops::take([&route](const OutsideStop& stop) { route.take(stop); });
  Result<int> exit_code = run_with_log(make_backend, route);
  stops->stopped();
  return exit_code;
}

}  // namespace murel
