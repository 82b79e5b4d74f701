#include "app/usb/usb_errors.h"

#include <algorithm>

namespace murel {
namespace {

struct LibusbError {
  int code;
  const char* name;
  PalErrorKind kind;
  UsbOpenErrorKind open_kind = UsbOpenErrorKind::device_gone;
};

using enum PalErrorKind;
using enum UsbOpenErrorKind;

// A device without a WinUSB driver is listed, and opening it fails in any of three ways.
constexpr std::array<LibusbError, 13> kLibusbErrors{{
    {-1, "Io", io},
    {-2, "InvalidParam", invalid_param},
    {-3, "Access", other, permission_denied},
    {-4, "NoDevice", no_device, winusb_not_bound},
    {-5, "NotFound", not_found, winusb_not_bound},
    {-6, "Busy", other, device_busy},
    {-7, "Timeout", timeout},
    {-8, "Overflow", overflow},
    {-9, "Pipe", pipe},
    {-10, "Interrupted", other},
    {-11, "NoMem", other},
    {-12, "NotSupported", not_supported, winusb_not_bound},
    {-99, "Other", other},
}};

constexpr auto kKindTitles = names("Io", "Pipe", "Timeout", "Stall", "Overflow", "NoDevice",
                                   "NotFound", "NotSupported", "InvalidParam", "Other");
constexpr auto kOpenKindTitles =
    names("PermissionDenied", "DeviceBusy", "WinUsbNotBound", "DeviceGone");

const LibusbError& look_up(int code) {
  const auto found = std::ranges::find(kLibusbErrors, code, &LibusbError::code);
  return found != kLibusbErrors.end() ? *found : kLibusbErrors.back();
}

std::string code_text(std::optional<int64_t> code) {
  return code ? fmt::format("Some({})", *code) : "None";
}

}  // namespace

PalError PalError::from_libusb(int code) {
  const LibusbError& known = look_up(code);
  return {known.kind, known.name, known.code};
}

std::string PalError::text() const {
  return fmt::format("usb error [{}]: {} (native_code={})", kKindTitles[static_cast<size_t>(kind)],
                     message, code_text(native_code));
}

void PalError::describe(Fields& fields) {
  fields.add("kind", kind);
  fields.add("message", message);
  fields.add("native_code", native_code);
}

UsbOpenError UsbOpenError::from_libusb(int code, const std::string& target) {
  const LibusbError& known = look_up(code);
  return {known.open_kind, target, known.name, known.code};
}

std::string UsbOpenError::text() const {
  return fmt::format("open failed [{}] on {}: {} (native_code={})",
                     kOpenKindTitles[static_cast<size_t>(kind)], target, message,
                     code_text(native_code));
}

}  // namespace murel
