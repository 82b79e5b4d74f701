#include "app/device/device_snapshot.h"

#include "app/device/device_name.h"
#include "app/serial/bridge_probe.h"
#include "base/text.h"

namespace murel {
namespace {

std::string_view title_of(PhoneState state) {
  return names("Disconnected", "Unactivated", "Ready", "Running")[static_cast<size_t>(state)];
}

PhoneState activation_of(const PhoneDevice& phone) {
  return phone.ready() ? PhoneState::ready : PhoneState::unactivated;
}

void describe_identity(Fields& fields, UsbDeviceInfo& device) {
  fields.add("platformId", device.id.platform_id);
  fields.add("vid", device.id.vid);
  fields.add("pid", device.id.pid);
  fields.computed("name", device_display_name(device));
}

std::optional<uint8_t> recommended_interface(const std::vector<PhoneInterface>& interfaces) {
  using enum InterfaceRecommendation;
  for (const InterfaceRecommendation wanted : {recommended, optional}) {
    const auto found = std::ranges::find(interfaces, wanted, &PhoneInterface::recommendation);
    if (found != interfaces.end()) {
      return found->interface_number;
    }
  }
  return std::nullopt;
}

}  // namespace

InterfaceRecommendation PhoneInterface::recommendation() const {
  switch (interface_class) {
    case 0x06: return InterfaceRecommendation::recommended;  // still image: file transfer
    case 0xFF: return InterfaceRecommendation::optional;     // the vendor's own
    case 0x02:
    case 0x0A: return InterfaceRecommendation::locked;  // communications: tethering, modem
    default: return InterfaceRecommendation::unknown;
  }
}

void PhoneInterface::describe(Fields& fields) {
  fields.add("interfaceNumber", interface_number);
  fields.add("class", interface_class);
  fields.add("subclass", subclass);
  fields.add("protocol", protocol);
  fields.add("hardwareId", hardware_id);
  fields.add("currentDriver", current_driver);
  fields.computed("recommendation", name_of(recommendation()));
}

void PhoneDevice::describe(Fields& fields) {
  std::vector<PhoneInterface> interfaces;
  for (const UsbInterfaceInfo& entry : usb.interfaces) {
    interfaces.push_back({entry});
  }
  describe_identity(fields, usb);
  fields.add("manufacturer", usb.manufacturer);
  fields.add("product", usb.product);
  fields.add("serial", usb.id.serial);
  fields.computed("state", name_of(activation_of(*this)));
  fields.computed("interfaces", to_json(interfaces));
  fields.computed("recommendedInterface", recommended_interface(interfaces));
  fields.add("rejected", rejected).omit_if_absent();
}

void BridgeDevice::describe(Fields& fields) {
  describe_identity(fields, usb);
  fields.computed("role", is_serial_adapter_vendor(usb.id.vid) ? "serial_uart" : "native_usb");
  fields.add("serialDriverOk", serial_driver_ok);
}

void OtherDevice::describe(Fields& fields) {
  std::vector<uint8_t> classes;
  for (const UsbInterfaceInfo& entry : usb.interfaces) {
    if (std::ranges::find(classes, entry.interface_class) == classes.end()) {
      classes.push_back(entry.interface_class);
    }
  }
  const bool has_manufacturer = usb.manufacturer && !trim(*usb.manufacturer).empty();
  describe_identity(fields, usb);
  fields.computed("manufacturer", has_manufacturer ? usb.manufacturer : std::nullopt);
  fields.computed("interfaceCount", usb.interfaces.size());
  fields.computed("interfaceClasses", to_json(classes));
}

void DeviceSnapshot::describe(Fields& fields) {
  fields.add("state", state);
  fields.add("phones", phones);
  fields.add("bridges", bridges);
  fields.add("others", others);
  fields.add("primaryPlatformId", primary_platform_id);
  fields.computed("deviceCount", phones.size() + bridges.size() + others.size());
  fields.computed("phoneCount", phones.size());
}

std::string device_set_fingerprint(const DeviceSnapshot& snapshot) {
  std::string text(title_of(snapshot.state));
  for (const PhoneDevice& phone : snapshot.phones) {
    text += fmt::format("|p:{}:{}:{}", phone.usb.id.platform_id, title_of(activation_of(phone)),
                        phone.rejected ? 1 : 0);
  }
  for (const BridgeDevice& bridge : snapshot.bridges) {
    text += fmt::format("|b:{}:{}", bridge.usb.id.platform_id, bridge.serial_driver_ok);
  }
  for (const OtherDevice& other : snapshot.others) {
    text += "|o:" + other.usb.id.platform_id;
  }
  return text;
}

}  // namespace murel
