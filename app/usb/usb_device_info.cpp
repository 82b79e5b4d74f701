#include "app/usb/usb_device_info.h"

#include <algorithm>

namespace murel {
namespace {

constexpr uint16_t kAccessoryVendor = 0x18D1;
constexpr std::array<uint16_t, 4> kBridgeVendors{0x0403, 0x10C4, 0x1A86, 0x303A};
// Per-interface, vendor, communications, still image and CDC data.
constexpr std::array<uint8_t, 5> kPhoneInterfaceClasses{0x00, 0xFF, 0x02, 0x06, 0x0A};
// Common devices that have such interfaces and are no phones, as vendor and product id.
constexpr std::array<uint32_t, 8> kNotPhones{0x04F9'0367, 0x0BDA'0129, 0x0BDA'8152, 0x0BDA'8153,
                                             0x0BDA'B711, 0x10A5'9200, 0x260D'3002, 0x37D7'2801};

template <class List, class Value>
bool is_among(const List& list, Value value) {
  return std::ranges::find(list, value) != list.end();
}

UsbCapability capability_of(const UsbDescriptors& device) {
  if (is_among(kBridgeVendors, device.vid)) {
    return UsbCapability::esp32_bridge;
  }
  if (device.vid == kAccessoryVendor && is_accessory_pid(device.pid)) {
    return UsbCapability::aoa_accessory;
  }
  const bool looks_like_phone = std::ranges::any_of(device.settings, [](const auto& setting) {
    return is_among(kPhoneInterfaceClasses, setting.interface_class);
  });
  return looks_like_phone && !is_among(kNotPhones, uint32_t{device.vid} << 16 | device.pid)
             ? UsbCapability::android_candidate
             : UsbCapability::other;
}

std::string path_of(const UsbDescriptors& device) {
  std::string path = fmt::format("bus-{:03}/addr-{:03}", device.bus, device.address);
  for (size_t i = 0; i < device.ports.size(); ++i) {
    path += fmt::format("{}{}", i == 0 ? "/port-" : ".", device.ports[i]);
  }
  return path;
}

// The major version is read as two decimal digits; the minor byte stays as it is.
uint16_t version_of(uint16_t bcd) {
  const unsigned major = (bcd >> 12) * 10 + ((bcd >> 8) & 0xF);
  return static_cast<uint16_t>(major << 8 | (bcd & 0xFF));
}

UsbInterfaceInfo interface_of(const UsbDescriptors& device, const UsbDescriptors::Setting& raw) {
  UsbInterfaceInfo info{raw.interface_number, raw.alternate, raw.interface_class, raw.subclass,
                        raw.protocol};
  info.hardware_id = fmt::format(R"(USB\VID_{:04X}&PID_{:04X}&MI_{:02X})", device.vid, device.pid,
                                 raw.interface_number);
  for (const UsbDescriptors::Endpoint& endpoint : raw.endpoints) {
    info.endpoints.push_back({endpoint});
  }
  return info;
}

}  // namespace

bool is_accessory_pid(uint16_t pid) { return pid >= 0x2D00 && pid <= 0x2D05; }

UsbDeviceInfo UsbDeviceInfo::from(const UsbDescriptors& descriptors) {
  UsbDeviceInfo info{.id = {descriptors.vid, descriptors.pid, path_of(descriptors)},
                     .capability = capability_of(descriptors),
                     .bcd_device = version_of(descriptors.bcd_device)};
  for (const UsbDescriptors::Setting& setting : descriptors.settings) {
    info.interfaces.push_back(interface_of(descriptors, setting));
  }
  return info;
}

void UsbDeviceId::describe(Fields& fields) {
  fields.add("vid", vid);
  fields.add("pid", pid);
  fields.add("platform_id", platform_id);
  fields.add("serial", serial);
}

void UsbEndpointInfo::describe(Fields& fields) {
  constexpr auto kTransferTypes = names("Control", "Isochronous", "Bulk", "Interrupt");
  fields.add("address", address);
  fields.computed("direction", (address & 0x80) != 0 ? "In" : "Out");
  fields.computed("transfer_type", kTransferTypes[attributes & 3]);
  fields.add("max_packet_size", max_packet_size);
}

void UsbInterfaceInfo::describe(Fields& fields) {
  fields.add("interface_number", interface_number);
  fields.add("alt_setting", alt_setting);
  fields.add("class", interface_class);
  fields.add("subclass", subclass);
  fields.add("protocol", protocol);
  fields.add("hardware_id", hardware_id);
  fields.add("current_driver", current_driver);
  fields.add("endpoints", endpoints);
}

void UsbDeviceInfo::describe(Fields& fields) {
  fields.add("id", id);
  fields.add("vid", id.vid);
  fields.add("pid", id.pid);
  fields.add("manufacturer", manufacturer);
  fields.add("product", product);
  fields.add("serial", id.serial);
  fields.add("interfaces", interfaces);
  fields.add("platform_id", id.platform_id);
  fields.add("capability", capability);
  fields.add("bcd_device", bcd_device);
}

}  // namespace murel
