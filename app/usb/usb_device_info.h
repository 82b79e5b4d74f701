// A USB device as the page and the device view see it. The JSON keys are in snake case.
#pragma once

#include "base/json_record.h"
#include "pal/usb_bus.h"

namespace murel {

struct UsbDeviceId {
  uint16_t vid = 0;
  uint16_t pid = 0;
  // "bus-001/addr-012/port-2.1"; it changes whenever the device enumerates anew.
  std::string platform_id{};
  std::optional<std::string> serial{};

  void describe(Fields& fields);
};

struct UsbEndpointInfo : UsbDescriptors::Endpoint {
  void describe(Fields& fields);
};

// One alternate setting of one interface.
struct UsbInterfaceInfo {
  uint8_t interface_number = 0;
  uint8_t alt_setting = 0;
  uint8_t interface_class = 0;
  uint8_t subclass = 0;
  uint8_t protocol = 0;
  std::string hardware_id{};
  std::optional<std::string> current_driver{};
  std::vector<UsbEndpointInfo> endpoints{};

  void describe(Fields& fields);
};

enum class UsbCapability { aoa_accessory, android_candidate, esp32_bridge, other };
constexpr auto enum_names(UsbCapability) {
  return names("aoa_accessory", "android_candidate", "esp32_bridge", "other");
}

struct UsbDeviceInfo {
  UsbDeviceId id{};
  std::optional<std::string> manufacturer{};
  std::optional<std::string> product{};
  std::vector<UsbInterfaceInfo> interfaces{};
  UsbCapability capability = UsbCapability::other;
  uint16_t bcd_device = 0;

  // Everything but the three texts, which have to be asked of the device.
  static UsbDeviceInfo from(const UsbDescriptors& descriptors);
  void describe(Fields& fields);
};

// The product ids under which a phone appears in accessory mode.
bool is_accessory_pid(uint16_t pid);

}  // namespace murel
