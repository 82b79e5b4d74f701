// The attached USB devices as the page shows them: phones, bridge boards and the rest. Plain
// values.
#pragma once

#include "app/device/rejected_devices.h"
#include "app/usb/usb_device_info.h"

namespace murel {

enum class PhoneState { disconnected, unactivated, ready, running };
constexpr auto enum_names(PhoneState) {
  return names("disconnected", "unactivated", "ready", "running");
}

// Whether an interface is the one to be given the WinUSB driver.
enum class InterfaceRecommendation { recommended, optional, locked, unknown };
constexpr auto enum_names(InterfaceRecommendation) {
  return names("recommended", "optional", "locked", "unknown");
}

struct PhoneInterface : UsbInterfaceInfo {
  InterfaceRecommendation recommendation() const;
  void describe(Fields& fields);
};

struct PhoneDevice {
  UsbDeviceInfo usb{};
  std::optional<RejectedInfo> rejected{};

  // In accessory mode.
  bool ready() const { return usb.capability == UsbCapability::aoa_accessory; }
  void describe(Fields& fields);
};

struct BridgeDevice {
  UsbDeviceInfo usb{};
  bool serial_driver_ok = true;

  void describe(Fields& fields);
};

struct OtherDevice {
  UsbDeviceInfo usb{};

  void describe(Fields& fields);
};

struct DeviceSnapshot {
  PhoneState state = PhoneState::disconnected;
  // The ready ones first.
  std::vector<PhoneDevice> phones{};
  std::vector<BridgeDevice> bridges{};
  std::vector<OtherDevice> others{};
  std::optional<std::string> primary_platform_id{};

  void describe(Fields& fields);
};

// Differs between two snapshots when the page should hear of the second.
std::string device_set_fingerprint(const DeviceSnapshot& snapshot);

}  // namespace murel
