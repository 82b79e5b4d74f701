#include "pal/firewall_facts.h"

#include "base/files.h"

namespace murel {

Result<FirewallFacts> read_firewall_facts(ComWorker& /*worker*/) {
  return fail("{}", kUnsupportedPlatform);
}

std::optional<std::string> canonical_path_text(const std::string& path) {
  std::error_code error;
  const Path canonical = std::filesystem::canonical(path, error);
  return error ? std::nullopt : std::optional(path_text(canonical));
}

}  // namespace murel
