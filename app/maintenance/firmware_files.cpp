#include "app/maintenance/firmware_files.h"

#include <algorithm>

#include "base/environment.h"
#include "base/text.h"

namespace murel {
namespace {

std::optional<Path> firmware_resource_path(const Folders& folders, const char* variable,
                                           const char* folder, const char* name) {
  std::vector<Path> candidates = folders.shipped_file_candidates(Path("resources") / folder / name);
  if (const std::optional<std::string> chosen = env_text(variable)) {
    // Absolute, because a bare name would be found here and then started from PATH.
    std::error_code ignored;
    candidates.insert(candidates.begin(), absolute(path_from_text(trim(*chosen)), ignored));
  }
  const auto found = std::ranges::find_if(candidates, is_file);
  return found != candidates.end() ? std::optional(*found) : std::nullopt;
}

bool is_esp32_image(const Path& path) {
  constexpr char kMagic = '\xE9';
  OsResult<File> file = File::open(path, File::Mode::read);
  char first = 0;
  return file && file->read({&first, 1}) && first == kMagic;
}

}  // namespace

std::optional<Path> find_flashing_tool(const Folders& folders) {
  return firmware_resource_path(folders, "MUREL_ESPFLASH_PATH", "tools", "espflash.exe");
}

std::optional<Path> find_firmware_image(const Folders& folders) {
  const std::optional<Path> image =
      firmware_resource_path(folders, "MUREL_FW_PATH", "firmware", "murel-esp32-hid.bin");
  return image && is_esp32_image(*image) ? image : std::nullopt;
}

bool firmware_available(const Folders& folders) {
  return find_firmware_image(folders) && find_flashing_tool(folders);
}

std::optional<std::string> firmware_bundled_version(const Folders& folders) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  constexpr size_t kMaxSize = 32;
  const std::optional<Path> file = firmware_resource_path(folders, "MUREL_FW_VERSION_PATH",
                                                          "firmware", "murel-esp32-hid.version");
  const std::string contents = file ? read_file(*file).value_or("") : "";
  std::string_view version = contents;
  while (version.starts_with(kByteOrderMark)) {
    version.remove_prefix(kByteOrderMark.size());
  }
  version = trim(version);
  if (version.empty() || version.size() > kMaxSize ||
      !std::ranges::all_of(version, [](char c) { return c >= '!' && c <= '~'; })) {
    return std::nullopt;
  }
  return std::string(version);
}

}  // namespace murel
