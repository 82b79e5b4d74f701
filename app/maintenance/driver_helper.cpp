#include "app/maintenance/driver_helper.h"

#include "base/crypto.h"
#include "base/log.h"
#include "base/text.h"
#include "base/thread.h"
#include "base/version.h"
#include "pal/process.h"

namespace murel {
namespace {

constexpr Logger kLog{"murel_lib::driver_helper"};
constexpr std::string_view kFileName = "murel-driver-helper.exe";

template <class... Args>
auto failure(const char* code, fmt::format_string<Args...> message, Args&&... args) {
  return fail(DriverHelperFailure{code, fmt::format(message, std::forward<Args>(args)...)});
}

std::string listed(const std::vector<std::string>& arguments) {
  return Json(Json::Array(arguments.begin(), arguments.end())).dump();
}

std::string_view trimmed_text(std::string_view bytes) {
  return is_valid_utf8(bytes) ? trim(bytes) : "";
}

DriverHelperResult decode_reply(std::string_view text, std::string_view source) {
  Result<Json> reply = Json::parse(text);
  if (!reply) {
    return failure("helper_decode_failed", "{}; {}={}", reply.error(), source, text);
  }
  return std::move(*reply);
}

Result<int, DriverHelperFailure> wait_for_exit(Process& helper, std::string_view name,
                                               Duration timeout,
                                               const Process::OutputHandler& on_output) {
  const OsResult<std::optional<int>> exit_code = helper.wait(deadline_after(timeout), on_output);
  if (exit_code && *exit_code) {
    return **exit_code;
  }
  if (exit_code && this_thread::stop_requested()) {
    // Left to finish: killing it could leave a driver half installed.
    return failure("helper_wait_failed", "the application is exiting");
  }
  helper.kill();
  if (!exit_code) {
    return failure("helper_wait_failed", "{}", exit_code.error());
  }
  return failure("helper_timeout", "{} did not exit within {} ms", name, whole_millis(timeout));
}

DriverHelperResult read_response(const Path& file) {
  const OsResult<std::string> contents = read_file(file);
  if (!contents || !is_valid_utf8(*contents)) {
    return failure("helper_empty_output", "read elevated response file failed: {}",
                   contents ? "the file is not valid UTF-8" : contents.error().text());
  }
  ignore_error(remove_file(file), "a response left in the temporary folder does no harm");
  const std::string_view response = trim(*contents);
  kLog.info("elevated driver helper response read response_path={} response={}", path_text(file),
            response);
  DriverHelperResult reply = decode_reply(response, "response");
  if (reply && (*reply)["ok"] == false) {
    kLog.warn("elevated driver helper returned an error response={}", response);
  }
  return reply;
}

}  // namespace

Result<Path> DriverHelper::locate() {
  const std::lock_guard lock(mutex_);
  if (path_) {
    return *path_;
  }
  if (!folders_.executable) {
    return fail("current_exe: {}", folders_.executable.error());
  }
  if (!folders_.executable->has_parent_path()) {
    return fail("current_exe has no parent");
  }
  std::vector<std::string> tried;
  for (const Path& relative : {Path(kFileName), Path("resources") / "bin" / kFileName}) {
    for (const Path& candidate : folders_.shipped_file_candidates(relative)) {
      if (is_file(candidate)) {
        kLog.info("resolved driver helper path helper_path={}", path_text(candidate));
        return path_.emplace(candidate);
      }
      tried.push_back(path_text(candidate));
    }
  }
  return fail("murel-driver-helper not found; tried: {}", join(tried, "; "));
}

DriverHelperResult DriverHelper::run(const std::vector<std::string>& arguments, Duration timeout) {
  const Result<Path> path = locate();
  if (!path) {
    return failure("helper_not_found", "{}", path.error());
  }
  kLog.info("starting driver helper helper_path={} args={}", path_text(*path), listed(arguments));
  OsResult<Process> helper = Process::spawn({.program = *path, .arguments = arguments});
  if (!helper) {
    return failure("helper_spawn_failed", "{}: {}", quote(path_text(*path)), helper.error());
  }

  std::string output_bytes;
  std::string error_bytes;
  const auto exit_code = wait_for_exit(
      *helper, "helper", timeout, [&](Process::Stream stream, std::string_view bytes) {
        (stream == Process::Stream::output ? output_bytes : error_bytes) += bytes;
      });
  MUREL_TRY(exit_code);
  const std::string_view output = trimmed_text(output_bytes);
  const std::string_view errors = trimmed_text(error_bytes);
  kLog.info("driver helper exited exit_code={} stdout={} stderr={}", *exit_code, output, errors);
  if (output.empty()) {
    return failure("helper_empty_output", "exit=Some({}); stderr={}", *exit_code, errors);
  }
  return decode_reply(output, "stdout");
}

DriverHelperResult DriverHelper::run_elevated(std::vector<std::string> arguments,
                                              Duration timeout) {
  const Result<Path> path = locate();
  if (!path) {
    return failure("helper_not_found", "{}", path.error());
  }
  const Path response = folders_.temp / fmt::format("murel-driver-helper-{}.json", random_uuid());
  arguments.insert(arguments.end(), {"--response-file", path_text(response)});
  kLog.info("starting elevated driver helper helper_path={} args={} response_path={}",
            path_text(*path), listed(arguments), path_text(response));
  OsResult<Process> helper = Process::launch(*path, arguments, Process::Launch::elevated_hidden);
  if (!helper) {
    return failure(
        helper.error() == kElevationDeclined ? "uac_cancelled" : "helper_elevation_failed",
        "ShellExecuteExW failed: {}; last_error={}", helper.error(), helper.error().code);
  }
  if (const auto exit_code = wait_for_exit(*helper, "elevated helper", timeout, {}); !exit_code) {
    ignore_error(remove_file(response), "a helper that did not finish may have written none");
    return fail(exit_code.error());
  }
  return read_response(response);
}

Json driver_helper_failure_reply(const DriverHelperFailure& failure, std::string_view trace_id) {
  return Json::object(
      {{"ok", false},
       {"error", Json::object({{"code", failure.code}, {"message", failure.message}})},
       {"helper_version", kAppVersion},
       {"platform", kPlatformName},
       {"trace_id", trace_id}});
}

}  // namespace murel
