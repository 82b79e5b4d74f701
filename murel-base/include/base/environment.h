// The process's environment variables.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace murel {

// None when the variable is unset or not valid Unicode.
std::optional<std::string> env_text(const char* name);
// None when the variable is unset or empty.
std::optional<std::filesystem::path> env_path(const char* name);
// A decimal port number with optional blanks around it, else the fallback.
uint16_t env_port(const char* name, uint16_t fallback);

}  // namespace murel
