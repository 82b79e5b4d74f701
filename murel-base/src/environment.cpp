#include "base/environment.h"

#include "base/files.h"
#include "base/numbers.h"
#include "base/text.h"

namespace murel {

std::optional<Path> env_path(const char* name) {
  const std::string text = env_text(name).value_or("");
  return text.empty() ? std::nullopt : std::optional(path_from_text(text));
}

uint16_t env_port(const char* name, uint16_t fallback) {
  return parse_integer<uint16_t>(trim(env_text(name).value_or(""))).value_or(fallback);
}

Duration env_seconds(const char* name, Duration fallback) {
  const std::optional<uint32_t> seconds =
      parse_integer<uint32_t>(trim(env_text(name).value_or("")));
  return seconds && *seconds > 0 ? std::chrono::seconds(*seconds) : fallback;
}

}  // namespace murel
