#include "app/usb/windows_device_names.h"

#include "base/numbers.h"
#include "base/text.h"

namespace murel {
namespace {

constexpr std::string_view kUsbPrefix = "USB\\";

std::optional<uint16_t> id_in(std::string_view hardware, std::string_view prefix) {
  for (const std::string_view token : split(hardware, '&')) {
    if (token.starts_with(prefix)) {
      return parse_integer<uint16_t>(token.substr(prefix.size()), 16);
    }
  }
  return std::nullopt;
}

// "USB\VID_18D1&PID_4EE7\<serial>". None for other buses, and for a device's single interfaces.
std::optional<UsbDeviceId> identify(const DeviceNode& node) {
  const std::string instance = to_upper_ascii(node.instance_id);
  if (!instance.starts_with(kUsbPrefix) || contains(instance, "&MI_")) {
    return std::nullopt;
  }
  const std::string_view rest = std::string_view(instance).substr(kUsbPrefix.size());
  const std::string_view hardware = rest.substr(0, rest.find('\\'));
  const std::optional<uint16_t> vid = id_in(hardware, "VID_");
  const std::optional<uint16_t> pid = id_in(hardware, "PID_");
  if (!vid || !pid) {
    return std::nullopt;
  }
  UsbDeviceId id{*vid, *pid};
  // For a device without a serial number Windows makes one up, with ampersands in it.
  if (hardware.size() < rest.size() && !contains(rest.substr(hardware.size()), "&")) {
    id.serial = rest.substr(hardware.size() + 1);
  }
  return id;
}

const std::string& best_name(const DeviceNode& node) {
  if (!node.bus_reported_name.empty()) {
    return node.bus_reported_name;
  }
  return node.friendly_name.empty() ? node.description : node.friendly_name;
}

}  // namespace

WindowsDeviceNames::WindowsDeviceNames(const DeviceNodeSource& nodes) {
  const auto is_usb_device = [](const DeviceNode& node) { return identify(node).has_value(); };
  for (const DeviceNode& node : nodes(is_usb_device).value_or(std::vector<DeviceNode>())) {
    const std::string& name = best_name(node);
    if (!trim(name).empty() && name != "USB Composite Device") {
      entries_.push_back({identify(node).value(), name});
    }
  }
}

std::optional<std::string> WindowsDeviceNames::lookup(const UsbDeviceId& device) const {
  std::optional<std::string> first;
  for (const auto& [id, name] : entries_) {
    if (id.vid != device.vid || id.pid != device.pid) {
      continue;
    }
    if (device.serial && id.serial == device.serial) {
      return name;
    }
    first = first.value_or(name);
  }
  return first;
}

}  // namespace murel
