#include "app/serial/ch340.h"

#include <algorithm>

#include "base/log.h"
#include "base/text.h"
#include "pal/process.h"
#include "pal/resources.h"

namespace murel {
namespace {

constexpr Logger kLog{"murel_lib::ch340"};

bool is_ch340(const DeviceNode& node) {
  return std::ranges::any_of(node.hardware_ids, [](const std::string& id) {
    return contains(to_upper_ascii(id), "VID_1A86");
  });
}

bool is_windows_program(const Path& path) { return file_starts_with(path, "MZ"); }

}  // namespace

Ch340State ch340_detect(const DeviceNodeSource& nodes) {
  const OsResult<std::vector<DeviceNode>> chips = nodes(is_ch340);
  if (!chips) {
    kLog.warn("ch340 detect: SetupDiGetClassDevsW failed: {}", chips.error());
    return Ch340State::absent;
  }
  for (const DeviceNode& chip : *chips) {
    if (!chip.status || chip.status->has_problem || chip.status->problem != 0) {
      kLog.info("ch340 detect: WCH node present but not working problem={}",
                chip.status ? chip.status->problem : 0);
      return Ch340State::needs_install;
    }
  }
  return chips->empty() ? Ch340State::absent : Ch340State::ok;
}

std::optional<Path> ch340_installer_path(const Folders& folders) {
  return find_resource(folders, "MUREL_CH340_PATH", "drivers/ch340/CH341SER.EXE",
                       is_windows_program);
}

Result<> ch340_install_driver(const Folders& folders) {
  const std::optional<Path> installer = ch340_installer_path(folders);
  if (!installer) {
    return fail("installer_not_bundled");
  }
  kLog.info("launching CH340 installer elevated setup={}", path_text(*installer));
  const OsResult<Process> started = Process::launch(*installer, {}, Process::Launch::elevated);
  if (started) {
    return {};
  }
  if (started.error() == kElevationDeclined) {
    return fail("uac_cancelled");
  }
  kLog.warn("ch340 installer launch failed: {}; last_error={}", started.error(),
            started.error().code);
  return fail("launch_failed");
}

}  // namespace murel
