// The program usb-phone under umockdev, and an installation whose libusb and libudev see only its
// devices: a phone that switches into an accessory and takes HID devices and their reports.
#pragma once

#include "pal/process.h"
#include "tests/support/headless/installation.h"
#include "tests/support/usb_phone/usb_phone.h"

namespace murel::test {

// How the phone's next requests of that number end, as in UsbPhone::script; or, with a duration,
// how long each of them takes.
struct UsbScript {
  uint8_t request = 0;
  std::vector<int> codes{};
  std::optional<Duration> duration{};
};

class EmulatedUsb {
 public:
  explicit EmulatedUsb(Installation& installation, const std::vector<UsbScript>& scripts = {});

  // Waits until the phone has got a request that begins so; false when it has not in time.
  bool await_request(std::string_view beginning);
  // The requests that the phone has got so far, as far as they have been told.
  size_t requests_so_far();
  // Ends the emulation, and answers the requests that the phone got, as "request value index"
  // and any data sent, in hexadecimal.
  std::vector<std::string> finish();

 private:
  std::vector<std::string_view> read_until(Instant deadline);
  void read(Instant deadline);

  Process process_;
  std::string output_;
  size_t lines_told_ = 0;
};

}  // namespace murel::test
