// The names that Windows has for USB devices. Without a WinUSB driver libusb cannot open a device,
// and so cannot ask it for its own.
#pragma once

#include "app/usb/usb_device_info.h"
#include "pal/device_nodes.h"

namespace murel {

class WindowsDeviceNames {
 public:
  // What cannot be read is left out.
  explicit WindowsDeviceNames(const DeviceNodeSource& nodes);

  // Of the node with that serial number, else of the first of that vendor and product.
  std::optional<std::string> lookup(const UsbDeviceId& device) const;

 private:
  struct Entry {
    UsbDeviceId id;
    std::string name;
  };

  std::vector<Entry> entries_;
};

}  // namespace murel
