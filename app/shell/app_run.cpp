#include "app/shell/app_run.h"

#include <algorithm>

#include "app/shell/app_config.h"
#include "app/shell/application.h"
#include "app/shell/log.h"
#include "base/environment.h"
#include "base/log_setup.h"
#include "base/text.h"
#include "base/thread.h"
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

// The log's own writer ends after this line, with the log session.
void report_threads_left() {
  std::vector<std::string> left = Thread::running_names();
  std::erase_if(left,
                [](const std::string& name) { return std::ranges::count(kLogThreads, name); });
  if (left.empty()) {
    kShellLog.info("exit: every thread has ended");
  } else {
    kShellLog.error("exit: threads still running: {}", join(left, ", "));
  }
}

Result<int> run_application(const BackendFactory& make_backend, const Folders& folders) {
  const Instant boot = steady_now();
  Result<HostBackend> backend = make_backend(folders);
  MUREL_TRY(backend);
  const std::unique_ptr<Host> host = Host::create(app_config(), std::move(*backend));
  Application application(*host, folders, boot);
  return host->run(application);
}

}  // namespace

Result<int> app_run(const BackendFactory& make_backend) {
  prepare_process();
  const Folders folders = Folders::resolve();
  const LogSession log(log_options(folders));
  Result<int> exit_code = run_application(make_backend, folders);
  if (!exit_code) {
    kShellLog.error("the application failed to run: {}", exit_code.error());
  }
  report_threads_left();
  return exit_code;
}

}  // namespace murel
