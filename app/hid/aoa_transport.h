// HID devices registered on a phone in accessory mode; each report is one control transfer.
#pragma once

#include "app/hid/hid_transport.h"
#include "app/usb/accessory.h"

namespace murel {

// The caller holds `usb.lock`. A failure leaves no device registered.
[[nodiscard]] Result<std::unique_ptr<HidTransport>> hid_transport_open_aoa(
    const UsbAccess& usb, const UsbDeviceId& phone, const std::vector<HidDeviceKind>& kinds);

}  // namespace murel
