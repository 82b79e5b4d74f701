#include "tests/support/usb_phone/fake_usb_bus.h"

#include <algorithm>

namespace murel::test {
namespace {

class Connection final : public UsbConnection {
 public:
  explicit Connection(UsbPhone& phone) : phone_(phone), address_(phone.descriptors().address) {}

  int control_in(const UsbSetup& setup, std::span<uint8_t> reply, uint32_t) override {
    return phone_.descriptors().address == address_ ? phone_.control(setup, reply) : kUsbNoDevice;
  }
  int control_out(const UsbSetup& setup, ByteView data, uint32_t timeout_ms) override {
    Bytes copy(data.begin(), data.end());
    return control_in(setup, copy, timeout_ms);
  }

 private:
  UsbPhone& phone_;
  const uint8_t address_;
};

class Device final : public UsbDevice {
 public:
  explicit Device(UsbPhone& phone) : phone_(phone) {}

  std::optional<UsbDescriptors> descriptors() const override { return phone_.descriptors(); }
  Result<std::unique_ptr<UsbConnection>, int> open() override {
    if (phone_.open_error() != 0) {
      return fail(phone_.open_error());
    }
    return std::make_unique<Connection>(phone_);
  }

 private:
  UsbPhone& phone_;
};

}  // namespace

class FakeUsb::Bus final : public UsbBus {
 public:
  explicit Bus(FakeUsb& usb) : usb_(usb) {}

  Result<std::vector<std::unique_ptr<UsbDevice>>, int> devices() override {
    if (const int code = usb_.listing_error_; code != 0) {
      return fail(code);
    }
    std::vector<std::unique_ptr<UsbDevice>> devices;
    for (UsbPhone& phone : usb_.devices_) {
      devices.push_back(std::make_unique<Device>(phone));
    }
    return devices;
  }

 private:
  FakeUsb& usb_;
};

UsbPhone& FakeUsb::plug(UsbTraits traits) {
  return devices_.emplace_back(std::move(traits), static_cast<uint8_t>(devices_.size() + 1));
}

std::unique_ptr<UsbBus> FakeUsb::bus() { return std::make_unique<Bus>(*this); }

DeviceNodeSource fake_device_nodes(std::vector<DeviceNode> nodes) {
  return [nodes = std::move(nodes)](const DeviceNodeFilter& wanted) {
    std::vector<DeviceNode> found;
    std::ranges::copy_if(nodes, std::back_inserter(found), wanted);
    return OsResult<std::vector<DeviceNode>>(found);
  };
}

}  // namespace murel::test
