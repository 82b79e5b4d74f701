#include "system_folders.h"

#include "base/environment.h"

namespace murel {
namespace {

std::optional<Path> xdg_folder(const char* variable, const char* below_home) {
  if (std::optional<Path> folder = env_path(variable); folder && folder->is_absolute()) {
    return folder;
  }
  const std::optional<Path> home = env_path("HOME");
  return home ? std::optional(*home / below_home) : std::nullopt;
}

}  // namespace

Folders system_folders() {
  const std::optional<Path> data = xdg_folder("XDG_DATA_HOME", ".local/share");
  return {.roaming_root = data,
          .local_root = xdg_folder("XDG_CACHE_HOME", ".cache"),
          .program_data = data,
          .temp = env_path("TMPDIR").value_or("/tmp")};
}

OsResult<Path> current_executable() {
  std::error_code error;
  Path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return fail(OsError::from(error));
  }
  return path;
}

}  // namespace murel
