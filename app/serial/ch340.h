// The driver of the bridge's USB serial chip, which Windows does not bring along. Any thread.
#pragma once

#include "base/enum_names.h"
#include "pal/device_nodes.h"
#include "pal/folders.h"

namespace murel {

inline constexpr uint16_t kCh340Vendor = 0x1A86;

enum class Ch340State { absent, ok, needs_install };
constexpr auto enum_names(Ch340State) { return names("absent", "ok", "needs_install"); }

Ch340State ch340_detect(const DeviceNodeSource& nodes = list_device_nodes);

std::optional<Path> ch340_installer_path(const Folders& folders);
// Returns once the chip maker's installer has been started, elevated.
[[nodiscard]] Result<> ch340_install_driver(const Folders& folders);

}  // namespace murel
