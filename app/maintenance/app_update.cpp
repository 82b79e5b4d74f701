#include "app/maintenance/app_update.h"

#include "app/account/cloud_frame.h"
#include "base/ascii.h"
#include "base/log.h"
#include "base/text.h"
#include "pal/process.h"

namespace murel {
namespace {

constexpr Logger kLog{"murel_lib::app_update"};
constexpr std::string_view kEvent = "murel://app-update";
// Lets the page show that the download is complete.
constexpr Duration kPauseBeforeLaunch = 600ms;

std::string installer_name(std::string_view version_name) {
  std::string cleaned;
  for (; !version_name.empty(); version_name.remove_prefix(decode_utf8(version_name).size)) {
    const char c = version_name.front();
    cleaned += is_ascii_alphanumeric(c) || c == '-' || c == '.' ? c : '_';
  }
  return fmt::format("Murel-{}-setup.exe", cleaned);
}

Result<> app_update_launch_installer(const Path& installer) {
  // Needed on Linux only; a failure shows in the launch.
  std::error_code ignored;
  permissions(installer, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add,
              ignored);
  const OsResult<Process> started = Process::launch(installer, {}, Process::Launch::open);
  if (!started) {
    return fail("{}", started.error() == kElevationDeclined ? "uac_cancelled" : "launch_failed");
  }
  return {};
}

}  // namespace

void DownloadArgs::describe(Fields& fields) {
  fields.record("DownloadArgs");
  fields.required("versionName", version_name);
  fields.required("url", source.url);
  fields.required("expectedSize", source.expected_size);
  fields.required("expectedMd5", source.expected_md5);
}

void AppUpdater::start_download(const DownloadArgs& args) {
  if (under_way_.exchange(true)) {
    return;
  }
  // So that an earlier failure is reported before anything of this download.
  worker_.join();
  end_told_ = OwedEvent(events_);
  worker_ = Thread::start_essential("murel-app-update", [this, args] {
    const Result<> launched =
        download_and_launch(args.source, folder_ / installer_name(args.version_name));
    if (launched) {
      make_way_();
      end_told_ = {};
      return;
    }
    // First: the page may try again as soon as it has seen the error.
    under_way_ = false;
    end_told_.emit(kEvent, payload("error", 0, 0, launched.error()));
  });
}

Result<> AppUpdater::download_and_launch(const InstallerSource& source, const Path& installer) {
  const ApiResult<> downloaded = app_update_download_file(
      agent_, source, installer,
      [this](uint64_t received, uint64_t total) { report("progress", received, total); });
  if (const ApiError* const error = downloaded ? nullptr : &downloaded.error()) {
    const std::string message = error->developer_message.value_or("");
    if (!error->status) {
      kLog.warn("update download failed code={} e={}", error->code, message);
    } else if (const Logger server_words = kLog.caused_by_peer();
               refusals_log_.admit(server_words)) {
      // The server's own words, and the count of those left out.
      server_words.warn("update download failed code={} status={} e={}", error->code,
                        *error->status, message);
    }
    return fail(error->code);
  }
  kLog.info("update downloaded and verified dest={}", path_text(installer));
  report("done", source.expected_size, source.expected_size);

  // Whoever closes the application now does not want the installer.
  Result<> launched = this_thread::sleep_for(kPauseBeforeLaunch)
                          ? app_update_launch_installer(installer)
                          : fail("launch_failed");
  if (!launched) {
    kLog.warn("failed to launch update installer code={}", launched.error());
  }
  return launched;
}

Json AppUpdater::payload(std::string_view kind, uint64_t received, uint64_t total,
                         std::string_view code) {
  return Json::object_in_order(
      {{"kind", kind}, {"received", received}, {"total", total}, {"code", code}});
}

void AppUpdater::report(std::string_view kind, uint64_t received, uint64_t total) {
  events_.emit(kEvent, payload(kind, received, total));
}

void register_app_update_commands(CommandTable& commands) {
  add_cloud_command<LanguageArgs>(
      commands, "app_update_check",
      [](ApiClient& api, const auto& args) { return api_app_update(api, args.language); });
  commands.add("app_update_download", {"args"}, &AppUpdater::start_download);
}

}  // namespace murel
