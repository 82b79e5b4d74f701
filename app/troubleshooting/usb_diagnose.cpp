#include "app/troubleshooting/usb_diagnose.h"

#include "base/text.h"
#include "base/time.h"
#include "base/version.h"

namespace murel {
namespace {

// A device names itself, and could otherwise forge lines.
std::string shown(const std::optional<std::string>& text) { return text ? quote(*text) : "(none)"; }

std::string describe_device(const UsbDeviceInfo& device) {
  std::string text = fmt::format(
      "\n{:04X}:{:04X} at {}\n  manufacturer {}, product {}, serial {}\n  revision {:04X}, seen as "
      "{}\n",
      device.id.vid, device.id.pid, device.id.platform_id, shown(device.manufacturer),
      shown(device.product), shown(device.id.serial), device.bcd_device,
      name_of(device.capability));
  for (const UsbInterfaceInfo& one : device.interfaces) {
    text +=
        fmt::format("  interface {}.{}: class {:02X}/{:02X}/{:02X}, {} endpoints, {}, driver {}\n",
                    one.interface_number, one.alt_setting, one.interface_class, one.subclass,
                    one.protocol, one.endpoints.size(), one.hardware_id, shown(one.current_driver));
  }
  return text;
}

}  // namespace

std::string usb_diagnose_text(const Result<std::vector<UsbDeviceInfo>, PalError>& devices) {
  std::string text = fmt::format("Murel {} USB diagnosis, {}\n", kAppVersion, format_utc());
  if (!devices) {
    return text +
           fmt::format("The devices could not be listed: {}\n", to_json(devices.error()).dump());
  }
  text += fmt::format("Devices: {}\n", devices->size());
  for (const UsbDeviceInfo& device : *devices) {
    text += describe_device(device);
  }
  return text;
}

}  // namespace murel
