// Hands links, files and folders to the user's default programs. Any thread may call these.
#pragma once

#include <string>

#include "base/files.h"

namespace murel {

// `target` is a URL or an absolute path.
[[nodiscard]] OsResult<> open_with_default_program(const std::string& target);
[[nodiscard]] OsResult<> reveal_in_file_manager(const Path& path);

}  // namespace murel
