#include "pal/resources.h"

#include <algorithm>

#include "base/environment.h"
#include "base/text.h"

namespace murel {

std::optional<Path> find_resource(const Folders& folders, const char* variable,
                                  const Path& relative,
                                  const std::function<bool(const Path&)>& accepts) {
  std::vector<Path> candidates = folders.shipped_file_candidates("resources" / relative);
  if (const std::optional<std::string> named = env_text(variable)) {
    // Absolute, because a bare name would be found here and then started from PATH.
    std::error_code ignored;
    candidates.insert(candidates.begin(), absolute(path_from_text(trim(*named)), ignored));
  }
  const auto found = std::ranges::find_if(candidates, accepts);
  return found != candidates.end() ? std::optional(*found) : std::nullopt;
}

bool file_starts_with(const Path& path, std::string_view signature) {
  std::string start(signature.size(), '\0');
  OsResult<File> file = File::open(path, File::Mode::read);
  return file && file->read(start) == signature.size() && start == signature;
}

}  // namespace murel
