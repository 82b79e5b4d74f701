// Runs the separate helper program that does driver and firewall work, and hands back its reply.
// A run blocks its thread until the helper ends; several may be in progress at once.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/json.h"
#include "pal/folders.h"

namespace murel {

struct DriverHelperFailure {
  std::string code;
  std::string message;
};

// The reply is any JSON value, passed on unchanged; one with `ok` false is still a successful run.
using DriverHelperResult = Result<Json, DriverHelperFailure>;

class DriverHelper {
 public:
  explicit DriverHelper(Folders folders) : folders_(std::move(folders)) {}

  // Searches until it has found the helper once.
  [[nodiscard]] Result<Path> locate();

  // `arguments` is the verb and its flags. The reply comes on standard output.
  [[nodiscard]] DriverHelperResult run(const std::vector<std::string>& arguments, Duration timeout);
  // Through the administrator prompt. The reply comes in a response file.
  [[nodiscard]] DriverHelperResult run_elevated(std::vector<std::string> arguments,
                                                Duration timeout);

 private:
  const Folders folders_;
  std::mutex mutex_;
  std::optional<Path> path_;
};

// The helper's replies and dossiers are free-form: where a text is wanted, anything else is none.
inline std::optional<std::string> text_in(const Json& value) {
  return value.as_string() != nullptr ? std::optional(*value.as_string()) : std::nullopt;
}

// A failed run, in the shape of the helper's own replies.
Json driver_helper_failure_reply(const DriverHelperFailure& failure, std::string_view trace_id);

}  // namespace murel
