#include "app/device/device_commands.h"

#include "app/device/device_view.h"

namespace murel {

void register_device_commands(CommandTable& commands) {
  commands.add_task("device_snapshot", {}, &DeviceView::inspect);
  commands.add("rejected_devices_refresh", {}, &RejectedDevicesStore::refresh_in_background);
}

}  // namespace murel
