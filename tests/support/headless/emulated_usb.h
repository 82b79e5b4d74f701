// The program usb-phone under umockdev, and an installation whose libusb and libudev see only its
// devices: a phone that switches into an accessory and takes HID devices and their reports.
#pragma once

#include "pal/process.h"
#include "tests/support/headless/installation.h"

namespace murel::test {

class EmulatedUsb {
 public:
  explicit EmulatedUsb(Installation& installation);

  // Ends the emulation, and answers the requests that the phone got, as "request value index"
  // and any data sent, in hexadecimal.
  std::vector<std::string> finish();

 private:
  std::vector<std::string_view> read_until(Instant deadline);

  Process process_;
  std::string output_;
};

}  // namespace murel::test
