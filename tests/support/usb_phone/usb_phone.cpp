#include "tests/support/usb_phone/usb_phone.h"

#include <algorithm>

namespace murel::test {
namespace {

int answer(ByteView bytes, std::span<uint8_t> reply) {
  const size_t count = std::min(bytes.size(), reply.size());
  std::ranges::copy(bytes.first(count), reply.begin());
  return static_cast<int>(count);
}

uint8_t index_of(const std::u16string& text, uint8_t index) { return text.empty() ? 0 : index; }

}  // namespace

UsbDescriptors UsbPhone::descriptors() const {
  const std::lock_guard lock(mutex_);
  UsbDescriptors device{.bus = 1,
                        .address = static_cast<uint8_t>(address_ + (switched_ ? 50 : 0)),
                        .ports = {address_},
                        .vid = switched_ ? uint16_t{0x18D1} : traits_.vid,
                        .pid = switched_ ? uint16_t{0x2D01} : traits_.pid,
                        .bcd_device = 0x1234,
                        .manufacturer_index = index_of(traits_.manufacturer, 1),
                        .product_index = index_of(traits_.product, 2),
                        .serial_index = index_of(traits_.serial, 3)};
  for (const uint8_t interface_class : traits_.classes) {
    const auto number = static_cast<uint8_t>(device.settings.size());
    device.settings.push_back({.interface_number = number,
                               .interface_class = interface_class,
                               .endpoints = {{static_cast<uint8_t>(0x81 + number), 2, 512}}});
  }
  return device;
}

int UsbPhone::control(const UsbSetup& setup, std::span<uint8_t> data) {
  if (setup.request_type == 0x80 && setup.request == 6 && setup.value >> 8 == 3) {
    return read_string(static_cast<uint8_t>(setup.value), data);
  }
  const bool reads = setup.request == 51;
  if (setup.request_type != (reads ? 0xC0 : 0x40)) {
    return kUsbStall;
  }
  const std::lock_guard lock(mutex_);
  requests_.push_back(fmt::format("{} {} {}", setup.request, setup.value, setup.index) +
                      (reads || data.empty() ? "" : " " + to_hex(data)));
  if (std::deque<int>& codes = scripted_[setup.request]; !codes.empty()) {
    const int code = codes.front();
    codes.pop_front();
    if (code != 0) {
      return code;
    }
  }
  return vendor_request(setup, data);
}

int UsbPhone::read_string(uint8_t index, std::span<uint8_t> reply) const {
  const std::array<std::u16string, 4> strings{u"\u0409", traits_.manufacturer, traits_.product,
                                              traits_.serial};
  Bytes descriptor{static_cast<uint8_t>(2 + 2 * strings.at(index).size()), 3};
  for (const char16_t unit : strings.at(index)) {
    append_le(descriptor, uint16_t{unit});
  }
  return answer(descriptor, reply);
}

int UsbPhone::vendor_request(const UsbSetup& setup, std::span<uint8_t> data) {
  const auto device = hid_devices_.find(setup.value);
  const bool known = device != hid_devices_.end();
  switch (setup.request) {
    case 51: return answer(traits_.protocol, data);
    case 52: break;
    case 53: switched_ = traits_.switches; break;
    case 54: hid_devices_[setup.value] = setup.index; break;
    case 55: hid_devices_.erase(setup.value); break;
    case 56:
      if (!known || device->second < data.size()) {
        return kUsbStall;
      }
      device->second -= data.size();
      break;
    case 57:
      if (!known || device->second != 0) {
        return kUsbStall;
      }
      break;
    default: return kUsbStall;
  }
  return static_cast<int>(data.size());
}

void UsbPhone::script(uint8_t request, const std::vector<int>& codes) {
  const std::lock_guard lock(mutex_);
  scripted_[request] = {codes.begin(), codes.end()};
}

std::vector<std::string> UsbPhone::requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<uint16_t> UsbPhone::registered() const {
  const std::lock_guard lock(mutex_);
  std::vector<uint16_t> ids;
  for (const auto& [id, awaited] : hid_devices_) {
    ids.push_back(id);
  }
  return ids;
}

}  // namespace murel::test
