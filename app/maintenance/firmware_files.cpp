#include "app/maintenance/firmware_files.h"

#include <algorithm>

#include "base/text.h"
#include "pal/resources.h"

namespace murel {

std::optional<Path> find_flashing_tool(const Folders& folders) {
  return find_resource(folders, "MUREL_ESPFLASH_PATH", "tools/espflash.exe");
}

std::optional<Path> find_firmware_image(const Folders& folders) {
  constexpr std::string_view kImageMagic = "\xE9";
  const std::optional<Path> image =
      find_resource(folders, "MUREL_FW_PATH", "firmware/murel-esp32-hid.bin");
  return image && file_starts_with(*image, kImageMagic) ? image : std::nullopt;
}

bool firmware_available(const Folders& folders) {
  return find_firmware_image(folders) && find_flashing_tool(folders);
}

std::optional<std::string> firmware_bundled_version(const Folders& folders) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  constexpr size_t kMaxSize = 32;
  const std::optional<Path> file =
      find_resource(folders, "MUREL_FW_VERSION_PATH", "firmware/murel-esp32-hid.version");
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
