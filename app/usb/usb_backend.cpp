#include "app/usb/usb_backend.h"

#include "app/usb/windows_device_names.h"
#include "base/log.h"
#include "base/text.h"
#include "base/thread.h"

namespace murel {
namespace {

constexpr Logger kLog{"murel-pal"};

constexpr uint8_t kGetDescriptor = 6;
constexpr uint8_t kStringDescriptor = 3;
constexpr uint32_t kLanguagesTimeoutMs = 50;
constexpr uint32_t kStringTimeoutMs = 80;

// The 16-bit units of a string descriptor.
std::optional<std::wstring> read_units(UsbDeviceHandle& device, uint8_t index, uint16_t language,
                                       uint32_t timeout_ms) {
  const Result<Bytes, PalError> reply =
      device.control_transfer({.direction = ControlRequest::Direction::in,
                               .type = ControlRequest::Type::standard,
                               .request = kGetDescriptor,
                               .value = static_cast<uint16_t>(kStringDescriptor << 8 | index),
                               .index = language,
                               .length = 255,
                               .timeout_ms = timeout_ms});
  if (!reply || reply->size() < 2 || (*reply)[1] != kStringDescriptor) {
    return std::nullopt;
  }
  std::wstring units;
  for (size_t at = 2; at + 2 <= std::min<size_t>((*reply)[0], reply->size()); at += 2) {
    units += static_cast<wchar_t>(read_le<uint16_t>(*reply, at));
  }
  return units;
}

void read_strings(UsbDeviceHandle device, const UsbDescriptors& descriptors, UsbDeviceInfo& info) {
  const std::wstring languages = read_units(device, 0, 0, kLanguagesTimeoutMs).value_or(L"");
  const auto read = [&](uint8_t index) -> std::optional<std::string> {
    if (languages.empty() || index == 0) {
      return std::nullopt;
    }
    const auto units =
        read_units(device, index, static_cast<uint16_t>(languages[0]), kStringTimeoutMs);
    return units ? std::optional(from_wide(*units)) : std::nullopt;
  };
  info.manufacturer = read(descriptors.manufacturer_index);
  info.product = read(descriptors.product_index);
  info.id.serial = read(descriptors.serial_index);
}

bool is_same_device(const UsbDeviceId& left, const UsbDeviceId& right) {
  return left.platform_id == right.platform_id && left.vid == right.vid && left.pid == right.pid;
}

}  // namespace

Result<Bytes, PalError> UsbDeviceHandle::control_transfer(const ControlRequest& request) {
  const bool reads = request.direction == ControlRequest::Direction::in;
  const UsbSetup setup{
      static_cast<uint8_t>((reads ? 0x80 : 0) | static_cast<uint8_t>(request.type) << 5),
      request.request, request.value, request.index};
  Bytes reply(reads ? request.length : 0);
  const int count = reads ? connection_->control_in(setup, reply, request.timeout_ms)
                          : connection_->control_out(setup, request.data, request.timeout_ms);
  if (count < 0) {
    return fail(PalError::from_libusb(count));
  }
  if (!reads) {
    kLog.trace("control out wrote {} bytes", count);
  }
  reply.resize(std::min<size_t>(count, reply.size()));
  return reply;
}

Result<std::vector<UsbDeviceInfo>, PalError> UsbBackend::enumerate() {
  const WindowsDeviceNames windows_names(nodes_);
  const auto devices = bus_->devices().map_error(PalError::from_libusb);
  MUREL_TRY(devices);
  std::vector<UsbDeviceInfo> found;
  for (const std::unique_ptr<UsbDevice>& device : *devices) {
    const std::optional<UsbDescriptors> descriptors = device->descriptors();
    if (!descriptors) {
      continue;
    }
    UsbDeviceInfo& info = found.emplace_back(UsbDeviceInfo::from(*descriptors));
    // A slow device takes a third of a second over its strings, which exit cannot spare.
    if (!this_thread::stop_requested()) {
      if (auto connection = device->open()) {
        read_strings(UsbDeviceHandle(std::move(*connection)), *descriptors, info);
      }
    }
    if (!info.product) {
      info.product = windows_names.lookup(info.id);
    }
  }
  return found;
}

Result<UsbDeviceId> UsbBackend::find_by_platform_id(std::string_view platform_id) {
  const Result<std::vector<UsbDeviceInfo>, PalError> devices = enumerate();
  if (!devices) {
    return fail("enumerate failed: {}", devices.error().text());
  }
  for (const UsbDeviceInfo& device : *devices) {
    if (device.id.platform_id == platform_id) {
      return device.id;
    }
  }
  return fail("no device with platform_id {}", platform_id);
}

Result<UsbDeviceHandle, UsbOpenError> UsbBackend::open_by_path(const UsbDeviceId& id) {
  const auto gone = [&](std::string message) {
    return fail(UsbOpenError{UsbOpenErrorKind::device_gone, id.platform_id, std::move(message)});
  };
  const auto devices = bus_->devices();
  if (!devices) {
    return gone("enumerate failed: " + PalError::from_libusb(devices.error()).message);
  }
  for (const std::unique_ptr<UsbDevice>& device : *devices) {
    const std::optional<UsbDescriptors> descriptors = device->descriptors();
    if (descriptors && is_same_device(UsbDeviceInfo::from(*descriptors).id, id)) {
      auto connection = device->open();
      if (!connection) {
        return fail(UsbOpenError::from_libusb(connection.error(), id.platform_id));
      }
      return UsbDeviceHandle(std::move(*connection));
    }
  }
  return gone("device no longer present");
}

}  // namespace murel
