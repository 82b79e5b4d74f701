// An Android phone as a USB device, written from the accessory protocol: it answers for its
// strings, comes back as an accessory when told to, and takes HID devices and their reports. With
// other descriptors it stands for any device. Any thread may use it.
#pragma once

#include <deque>
#include <map>
#include <mutex>

#include "pal/usb_bus.h"

namespace murel::test {

// libusb's codes.
inline constexpr int kUsbIo = -1;
inline constexpr int kUsbNoDevice = -4;
inline constexpr int kUsbTimeout = -7;
inline constexpr int kUsbStall = -9;

struct UsbTraits {
  uint16_t vid = 0x18D1;
  uint16_t pid = 0x4EE1;
  // One interface for each.
  std::vector<uint8_t> classes{0x06, 0xFF};
  // Empty for none.
  std::u16string manufacturer = u"Google";
  std::u16string product = u"Pixel 7";
  std::u16string serial = u"SER1";
  Bytes protocol{2, 0};
  int open_error = 0;
  // Whether it comes back after the start request.
  bool switches = true;
};

class UsbPhone {
 public:
  UsbPhone(UsbTraits traits, uint8_t address) : traits_(std::move(traits)), address_(address) {}

  UsbDescriptors descriptors() const;
  int open_error() const { return traits_.open_error; }
  // Either direction; answers the count of bytes or an error code.
  int control(const UsbSetup& setup, std::span<uint8_t> data);

  // The next requests of that number end with these codes; 0 lets one through.
  void script(uint8_t request, const std::vector<int>& codes);
  // The vendor requests so far, as "request value index" and any data sent, in hexadecimal.
  std::vector<std::string> requests() const;
  std::vector<uint16_t> registered() const;

 private:
  int read_string(uint8_t index, std::span<uint8_t> reply) const;
  int vendor_request(const UsbSetup& setup, std::span<uint8_t> data);

  const UsbTraits traits_;
  const uint8_t address_;
  mutable std::mutex mutex_;
  bool switched_ = false;
  std::map<uint8_t, std::deque<int>> scripted_;
  std::vector<std::string> requests_;
  // The descriptor bytes that each HID id still awaits.
  std::map<uint16_t, size_t> hid_devices_;
};

}  // namespace murel::test
