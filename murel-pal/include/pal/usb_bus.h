// The USB devices as libusb presents them: raw descriptors, raw control transfers and its own
// negative error codes. Any thread may list; a device or a connection has one user at a time.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "base/bytes.h"
#include "base/result.h"

namespace murel {

struct UsbSetup {
  uint8_t request_type = 0;
  uint8_t request = 0;
  uint16_t value = 0;
  uint16_t index = 0;
};

// Must not outlive its bus.
class UsbConnection {
 public:
  virtual ~UsbConnection() = default;

  // Both answer the number of bytes transferred, or an error code.
  virtual int control_in(const UsbSetup& setup, std::span<uint8_t> reply, uint32_t timeout_ms) = 0;
  virtual int control_out(const UsbSetup& setup, ByteView data, uint32_t timeout_ms) = 0;
};

struct UsbDescriptors {
  struct Endpoint {
    uint8_t address = 0;
    uint8_t attributes = 0;
    uint16_t max_packet_size = 0;
  };
  // One alternate setting of one interface.
  struct Setting {
    uint8_t interface_number = 0;
    uint8_t alternate = 0;
    uint8_t interface_class = 0;
    uint8_t subclass = 0;
    uint8_t protocol = 0;
    std::vector<Endpoint> endpoints{};
  };

  uint8_t bus = 0;
  uint8_t address = 0;
  std::vector<uint8_t> ports{};
  uint16_t vid = 0;
  uint16_t pid = 0;
  uint16_t bcd_device = 0;
  uint8_t manufacturer_index = 0;
  uint8_t product_index = 0;
  uint8_t serial_index = 0;
  // Of the active configuration; none when that cannot be read.
  std::vector<Setting> settings{};
};

class UsbDevice {
 public:
  virtual ~UsbDevice() = default;

  // None when the device's own descriptor cannot be read.
  virtual std::optional<UsbDescriptors> descriptors() const = 0;
  [[nodiscard]] virtual Result<std::unique_ptr<UsbConnection>, int> open() = 0;
};

class UsbBus {
 public:
  virtual ~UsbBus() = default;

  [[nodiscard]] virtual Result<std::vector<std::unique_ptr<UsbDevice>>, int> devices() = 0;
};

// libusb is initialised by the first listing.
std::unique_ptr<UsbBus> make_libusb_bus();

}  // namespace murel
