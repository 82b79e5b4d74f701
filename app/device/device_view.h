// Sorts the attached devices and picks the phone that the page should work with. Any thread.
#pragma once

#include <atomic>

#include "app/device/device_snapshot.h"
#include "app/usb/usb_backend.h"

namespace murel {

class DeviceView {
 public:
  DeviceView(UsbBackend& usb, const std::atomic<bool>& hid_active,
             const RejectedDevicesStore& rejected, DeviceNodeSource nodes = list_device_nodes)
      : usb_(usb), hid_active_(hid_active), rejected_(rejected), nodes_(std::move(nodes)) {}

  // Waits for the devices. When they cannot be listed, the snapshot is empty.
  DeviceSnapshot inspect() const;

 private:
  void check_serial_drivers(std::vector<BridgeDevice>& bridges) const;

  UsbBackend& usb_;
  const std::atomic<bool>& hid_active_;
  const RejectedDevicesStore& rejected_;
  const DeviceNodeSource nodes_;
};

}  // namespace murel
