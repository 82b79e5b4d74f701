// One call of a command by a page.
#pragma once

#include <functional>
#include <string>

#include "base/json.h"

namespace murel {

// Resolves or rejects the page's call.
using CommandResult = Result<Json, Json>;

struct Invocation {
  std::string command{};
  // As sent (see Json::parse_verbatim), so that a record can refuse a repeated key.
  Json payload{};
  // To be called exactly once, from any thread.
  std::function<void(const CommandResult&)> reply{};
};

}  // namespace murel
