#pragma once

#include "app/usb/usb_device_info.h"

namespace murel {

// What to call a device in front of the user, from whichever of its texts and ids are known.
std::string device_display_name(const UsbDeviceInfo& device);

}  // namespace murel
