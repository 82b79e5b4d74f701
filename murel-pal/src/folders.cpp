#include "pal/folders.h"

#include "base/environment.h"
#include "base/version.h"
#include "system_folders.h"

namespace murel {
namespace {

constexpr bool kDevelopmentPaths = MUREL_DEVELOPMENT_PATHS;

void take_from_variable(const char* name, std::optional<Path>& folder) {
  if (std::optional<Path> value = env_path(name)) {
    folder = std::move(value);
  }
}

std::vector<Path> development_roots_of(Path executable) {
  std::error_code error;
  std::vector<Path> roots{std::filesystem::current_path(error)};
  if (error) {
    roots.clear();
  }
  for (Path folder = std::move(executable).parent_path(); folder.has_relative_path();) {
    folder = folder.parent_path();
    roots.push_back(folder);
  }
  return roots;
}

std::optional<Path> own_folder_in(const std::optional<Path>& root) {
  return root ? std::optional(*root / kAppIdentifier) : std::nullopt;
}

}  // namespace

Folders Folders::resolve() {
  Folders folders = system_folders();
  take_from_variable("APPDATA", folders.roaming_root);
  take_from_variable("LOCALAPPDATA", folders.local_root);
  take_from_variable("ProgramData", folders.program_data);
  take_from_variable("HOME", folders.home);
  folders.temp = env_path("TEMP").value_or(folders.temp);
  folders.executable = current_executable();
  if (kDevelopmentPaths && folders.executable) {
    folders.development_roots = development_roots_of(*folders.executable);
  }
  return folders;
}

std::optional<Path> Folders::app_data() const { return own_folder_in(roaming_root); }
std::optional<Path> Folders::local_app_data() const { return own_folder_in(local_root); }

std::vector<Path> Folders::shipped_file_candidates(const Path& relative) const {
  std::vector<Path> candidates;
  if (executable && executable->has_parent_path()) {
    candidates.push_back(executable->parent_path() / relative);
  }
  for (const Path& root : development_roots) {
    candidates.push_back(root / relative);
  }
  return candidates;
}

}  // namespace murel
