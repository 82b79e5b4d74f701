// The process's environment variables.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/time.h"

namespace murel {

// None when the variable is unset or not valid Unicode.
std::optional<std::string> env_text(const char* name);
// None when the variable is unset or empty.
std::optional<std::filesystem::path> env_path(const char* name);
// A decimal port number with optional blanks around it, else the fallback.
uint16_t env_port(const char* name, uint16_t fallback);
// A whole number of seconds above 0 with optional blanks around it, else the fallback.
Duration env_seconds(const char* name, Duration fallback);

}  // namespace murel
