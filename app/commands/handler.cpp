#include "app/commands/handler.h"

namespace murel::command_detail {

const Json* ParameterReader::find_argument(std::string_view key, bool optional) {
  if (error_) {
    return nullptr;
  }
  const Json* const found = invocation_.payload.find(key);
  if (found == nullptr && !optional) {
    reject_argument(key,
                    fmt::format("command {} missing required key {}", invocation_.command, key));
  }
  return found;
}

void ParameterReader::reject_argument(std::string_view key, std::string_view reason) {
  error_ = fmt::format("invalid args `{}` for command `{}`: {}", key, invocation_.command, reason);
}

void ParameterReader::reject_state(std::string_view key) {
  if (!error_) {
    error_ = fmt::format(
        "state not managed for field `{}` on command `{}`. You must call `.manage()` before using "
        "this command",
        key, invocation_.command);
  }
}

}  // namespace murel::command_detail
