// What can go wrong with a USB device, in the forms that reach the page.
#pragma once

#include "base/json_record.h"

namespace murel {

enum class PalErrorKind {
  io,
  pipe,
  timeout,
  stall,
  overflow,
  no_device,
  not_found,
  not_supported,
  invalid_param,
  other,
};
constexpr auto enum_names(PalErrorKind) {
  return names("io", "pipe", "timeout", "stall", "overflow", "no_device", "not_found",
               "not_supported", "invalid_param", "other");
}

struct PalError {
  PalErrorKind kind = PalErrorKind::other;
  std::string message{};
  std::optional<int64_t> native_code{};

  static PalError from_libusb(int code);
  std::string text() const;
  void describe(Fields& fields);
};

enum class UsbOpenErrorKind { permission_denied, device_busy, winusb_not_bound, device_gone };
constexpr auto enum_names(UsbOpenErrorKind) {
  return names("permission_denied", "device_busy", "winusb_not_bound", "device_gone");
}

struct UsbOpenError {
  UsbOpenErrorKind kind = UsbOpenErrorKind::device_gone;
  std::string target{};
  std::string message{};
  std::optional<int64_t> native_code{};

  static UsbOpenError from_libusb(int code, const std::string& target);
  std::string text() const;
};

}  // namespace murel
