// The application's one road to USB devices. Every operation blocks, and nothing is cached. Any
// thread may use the back end; a handle has one user at a time.
#pragma once

#include "app/usb/usb_device_info.h"
#include "app/usb/usb_errors.h"
#include "pal/device_nodes.h"

namespace murel {

struct ControlRequest {
  enum class Direction : uint8_t { out, in };
  enum class Type : uint8_t { standard, device_class, vendor };

  Direction direction = Direction::out;
  Type type = Type::vendor;
  uint8_t request = 0;
  uint16_t value = 0;
  uint16_t index = 0;
  // Going in, how much to read; going out, what to send.
  uint16_t length = 0;
  ByteView data{};
  uint32_t timeout_ms = 1000;
};

class UsbDeviceHandle {
 public:
  explicit UsbDeviceHandle(std::unique_ptr<UsbConnection> connection)
      : connection_(std::move(connection)) {}

  // Addressed to the device itself. Answers the bytes read.
  [[nodiscard]] Result<Bytes, PalError> control_transfer(const ControlRequest& request);

 private:
  std::unique_ptr<UsbConnection> connection_;
};

class UsbBackend {
 public:
  explicit UsbBackend(std::unique_ptr<UsbBus> bus = make_libusb_bus(),
                      DeviceNodeSource nodes = list_device_nodes)
      : bus_(std::move(bus)), nodes_(std::move(nodes)) {}

  // A device that cannot be opened is listed all the same.
  [[nodiscard]] Result<std::vector<UsbDeviceInfo>, PalError> enumerate();
  [[nodiscard]] Result<UsbDeviceId> find_by_platform_id(std::string_view platform_id);
  [[nodiscard]] Result<UsbDeviceHandle, UsbOpenError> open_by_path(const UsbDeviceId& id);

 private:
  const std::unique_ptr<UsbBus> bus_;
  const DeviceNodeSource nodes_;
};

}  // namespace murel
