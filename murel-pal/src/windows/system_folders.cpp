#include "system_folders.h"

#include <shlobj.h>

#include "windows/handle.h"

namespace murel {
namespace {

constexpr DWORD kLongestPath = 32'768;

std::optional<Path> known_folder(REFKNOWNFOLDERID id) {
  wchar_t* text = nullptr;
  const bool found = SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &text));
  std::optional<Path> folder = found ? std::optional<Path>(text) : std::nullopt;
  CoTaskMemFree(text);
  return folder;
}

}  // namespace

Folders system_folders() {
  std::wstring temp(kLongestPath, L'\0');
  temp.resize(GetTempPathW(kLongestPath, temp.data()));
  return {.local_root = known_folder(FOLDERID_LocalAppData),
          .program_data = known_folder(FOLDERID_ProgramData),
          .temp = temp};
}

OsResult<Path> current_executable() {
  std::wstring path(kLongestPath, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), kLongestPath));
  MUREL_TRY(checked(!path.empty()));
  return Path(path);
}

}  // namespace murel
