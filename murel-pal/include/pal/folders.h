// Every folder that the application uses, resolved once at start-up. A plain value.
#pragma once

#include <optional>
#include <vector>

#include "base/files.h"

namespace murel {

struct Folders {
  // From APPDATA, LOCALAPPDATA, ProgramData, TEMP and HOME; where one is unset or empty, what the
  // system has in its place (on Linux, the XDG folders).
  static Folders resolve();

  // The application's own folders in the first two.
  std::optional<Path> app_data() const;
  std::optional<Path> local_app_data() const;

  // Where a file that ships with the application may lie, given its path below the executable's
  // folder. That is one place, except in a development build.
  std::vector<Path> shipped_file_candidates(const Path& relative) const;

  std::optional<Path> roaming_root{};
  std::optional<Path> local_root{};
  std::optional<Path> program_data{};
  std::optional<Path> home{};
  Path temp{};
  OsResult<Path> executable{};
  // The working directory and the folders above the executable's. Anyone may be able to write
  // there, so the list is empty unless built with MUREL_DEVELOPMENT_PATHS.
  std::vector<Path> development_roots{};
};

[[nodiscard]] OsResult<Path> current_executable();

}  // namespace murel
