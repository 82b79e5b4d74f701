// Simulated devices in libusb's place. It must outlive the buses that it makes.
#pragma once

#include <atomic>

#include "pal/device_nodes.h"
#include "tests/support/usb_phone/usb_phone.h"

namespace murel::test {

class FakeUsb {
 public:
  // The first gets the path "bus-001/addr-001/port-1", and so on; an accessory's address is 50
  // more. Not while the devices are being listed.
  UsbPhone& plug(UsbTraits traits = {});
  void fail_listing(int code) { listing_error_ = code; }

  std::unique_ptr<UsbBus> bus();

 private:
  class Bus;

  std::deque<UsbPhone> devices_;
  std::atomic<int> listing_error_ = 0;
};

DeviceNodeSource fake_device_nodes(std::vector<DeviceNode> nodes = {});

}  // namespace murel::test
