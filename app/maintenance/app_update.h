// The application's own update: downloads the installer on a thread of its own, reports through
// "murel://app-update", and starts the installer once its digest has been checked. The download is
// the command's own beyond its reply: its end is owed to the caller as the reply is.
#pragma once

#include <atomic>

#include "app/commands/command_table.h"
#include "base/log_rate.h"
#include "core/api/app_update.h"
#include "host/events.h"

namespace murel {

struct DownloadArgs {
  std::string version_name;
  InstallerSource source;

  void describe(Fields& fields);
};

class AppUpdater {
 public:
  // `make_way` is called on the download's thread once the installer runs, to end the application.
  AppUpdater(HttpAgent& agent, EventSink& events, Path folder, std::function<void()> make_way)
      : agent_(agent),
        events_(events),
        folder_(std::move(folder)),
        make_way_(std::move(make_way)) {}

  // Returns at once, and does nothing while an update is under way. One thread at a time.
  void start_download(const DownloadArgs& args);
  // Cuts a download under way short, and tells its end: at the application's exit, before the
  // pages' last events go out.
  void stop() { worker_.stop_and_join(); }

 private:
  // The error is the code for the page.
  Result<> download_and_launch(const InstallerSource& source, const Path& installer);
  static Json payload(std::string_view kind, uint64_t received, uint64_t total,
                      std::string_view code = {});
  void report(std::string_view kind, uint64_t received, uint64_t total);

  HttpAgent& agent_;
  EventSink& events_;
  const Path folder_;
  const std::function<void()> make_way_;
  std::atomic<bool> under_way_ = false;
  // The download's end, which a caller that ends its input first waits for: its error, or the
  // installer's start, after which the application makes way.
  OwedEvent end_told_;
  LogRate refusals_log_{"the installer servers' error replies", {.lines = 5, .window = 60s}};
  Thread worker_;
};

// They need the managed states AppUpdater and CloudFrame.
void register_app_update_commands(CommandTable& commands);

}  // namespace murel
