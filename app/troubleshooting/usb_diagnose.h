#pragma once

#include "app/usb/usb_backend.h"

namespace murel {

// Every USB device with its interfaces, as text for a person. A failed enumeration is told in it.
std::string usb_diagnose_text(const Result<std::vector<UsbDeviceInfo>, PalError>& devices);

}  // namespace murel
