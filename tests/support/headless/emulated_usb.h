// The program usb-phone under umockdev, and an installation whose libusb and libudev see only its
// devices: a phone that switches into an accessory and takes HID devices and their reports.
#pragma once

#include "pal/process.h"
#include "tests/support/headless/installation.h"
#include "tests/support/usb_phone/usb_phone.h"

namespace murel::test {

// How the phone's next requests of that number end, as in UsbPhone::script.
struct UsbScript {
  uint8_t request = 0;
  std::vector<int> codes{};
};

class EmulatedUsb {
 public:
  explicit EmulatedUsb(Installation& installation, const std::vector<UsbScript>& scripts = {});

  // Waits until the phone has got a request that begins so; false when it has not in time.
  bool await_request(std::string_view beginning);
  // Ends the emulation, and answers the requests that the phone got, as "request value index"
  // and any data sent, in hexadecimal.
  std::vector<std::string> finish();

 private:
  std::vector<std::string_view> read_until(Instant deadline);

  Process process_;
  std::string output_;
};

}  // namespace murel::test
