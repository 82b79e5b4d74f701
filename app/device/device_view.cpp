#include "app/device/device_view.h"

#include <algorithm>

#include "app/device/log.h"
#include "app/serial/ch340.h"
#include "base/text.h"

namespace murel {
namespace {

DeviceSnapshot sorted_by_capability(const std::vector<UsbDeviceInfo>& devices) {
  DeviceSnapshot snapshot;
  for (const UsbDeviceInfo& device : devices) {
    switch (device.capability) {
      case UsbCapability::aoa_accessory:
      case UsbCapability::android_candidate: snapshot.phones.push_back({device}); break;
      case UsbCapability::esp32_bridge: snapshot.bridges.push_back({device}); break;
      case UsbCapability::other: snapshot.others.push_back({device}); break;
    }
  }
  std::ranges::stable_partition(snapshot.phones, &PhoneDevice::ready);
  return snapshot;
}

bool has_winusb(const PhoneDevice& phone) {
  return std::ranges::any_of(phone.usb.interfaces, [](const UsbInterfaceInfo& entry) {
    return equals_ignoring_case(entry.current_driver.value_or(""), "winusb");
  });
}

// For at least one phone, the ready ones first.
void judge_phones(DeviceSnapshot& snapshot, bool running, const RejectedDeviceSnapshot& rejected) {
  std::vector<PhoneDevice>& phones = snapshot.phones;
  // The list is not held against a device that the user has already set up.
  for (PhoneDevice& phone : phones) {
    if (!phone.ready() && !has_winusb(phone)) {
      phone.rejected = rejected.lookup(phone.usb.id.vid, phone.usb.id.pid);
    }
  }
  snapshot.state = phones.front().ready() ? PhoneState::ready : PhoneState::unactivated;
  if (running) {
    snapshot.state = PhoneState::running;
    phones.front().rejected.reset();
  }
  const auto accepted =
      std::ranges::find_if(phones, [](const PhoneDevice& phone) { return !phone.rejected; });
  snapshot.primary_platform_id =
      (accepted != phones.end() ? *accepted : phones.front()).usb.id.platform_id;
}

}  // namespace

DeviceSnapshot DeviceView::inspect() const {
  const Result<std::vector<UsbDeviceInfo>, PalError> devices = usb_.enumerate();
  if (!devices) {
    kDeviceLog.warn("device enumeration failed: {}", devices.error().text());
    return {};
  }
  DeviceSnapshot snapshot = sorted_by_capability(*devices);
  check_serial_drivers(snapshot.bridges);
  if (!snapshot.phones.empty()) {
    judge_phones(snapshot, hid_active_, *rejected_.snapshot());
  }
  return snapshot;
}

void DeviceView::check_serial_drivers(std::vector<BridgeDevice>& bridges) const {
  std::optional<Ch340State> driver;
  for (BridgeDevice& bridge : bridges) {
    if (bridge.usb.id.vid == kCh340Vendor) {
      driver = driver ? *driver : ch340_detect(nodes_);
      bridge.serial_driver_ok = driver == Ch340State::ok;
    }
  }
}

}  // namespace murel
