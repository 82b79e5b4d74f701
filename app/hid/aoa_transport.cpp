#include "app/hid/aoa_transport.h"

#include "app/hid/log.h"
#include "app/usb/aoa_requests.h"
#include "app/usb/hid_descriptors.h"

namespace murel {
namespace {

using Kinds = std::span<const HidDeviceKind>;

struct AccessoryDevice {
  const char* title;
  uint16_t id;
  ByteView descriptor;
};

const AccessoryDevice& device_of(HidDeviceKind kind) {
  static constexpr std::array<AccessoryDevice, 3> kDevices{{{"Keyboard", 1, kKeyboardDescriptor},
                                                            {"Mouse", 2, kMouseDescriptor},
                                                            {"Touch", 3, kTouchDescriptor}}};
  return kDevices[static_cast<size_t>(kind)];
}

void hid_transport_unregister(UsbDeviceHandle& phone, Kinds kinds) {
  for (const HidDeviceKind kind : kinds) {
    const uint16_t id = device_of(kind).id;
    if (const auto sent = phone.control_transfer(aoa::unregister_hid(id)); !sent) {
      kHidLog.warn("unregister_hid failed: {} accessory_id={}", sent.error().text(), id);
    }
  }
}

Result<void, PalError> register_device(UsbDeviceHandle& phone, const AccessoryDevice& device) {
  MUREL_TRY(phone.control_transfer(aoa::register_hid(device.id, device.descriptor)));
  MUREL_TRY(phone.control_transfer(aoa::set_report_descriptor(device.id, device.descriptor)));
  return {};
}

Result<UsbDeviceHandle> hid_transport_register(const UsbAccess& usb, const UsbDeviceId& id,
                                               Kinds kinds) {
  Result<UsbDeviceHandle, UsbOpenError> phone = usb.backend.open_by_path(id);
  if (!phone) {
    return fail("hid_open_failed_{}", name_of(phone.error().kind));
  }
  for (size_t i = 0; i < kinds.size(); ++i) {
    const AccessoryDevice& device = device_of(kinds[i]);
    if (const auto registered = register_device(*phone, device); !registered) {
      kHidLog.warn("hid register failed: {} kind={}", registered.error().text(), device.title);
      hid_transport_unregister(*phone, kinds.first(i + 1));
      return fail("hid_register_failed");
    }
    usb.clock.sleep_for(aoa::kHidSettleTime);
  }
  return std::move(*phone);
}

HidSendFailure::Kind failure_kind(PalErrorKind error) {
  switch (error) {
    case PalErrorKind::io:
    case PalErrorKind::not_found: return HidSendFailure::Kind::retryable;
    case PalErrorKind::no_device: return HidSendFailure::Kind::lost;
    default: return HidSendFailure::Kind::failed;
  }
}

class AoaHidTransport final : public HidTransport {
 public:
  AoaHidTransport(const UsbAccess& usb, UsbDeviceId id, std::vector<HidDeviceKind> kinds,
                  UsbDeviceHandle phone)
      : usb_(usb), id_(std::move(id)), kinds_(std::move(kinds)), phone_(std::move(phone)) {}

  HidSendOutcome send_report(const HidReport& report) override {
    const auto id = static_cast<uint16_t>(report.kind());
    const auto sent = phone_.control_transfer(aoa::send_hid_event(id, report.bytes()));
    if (!sent) {
      return fail(HidSendFailure{failure_kind(sent.error().kind),
                                 fmt::format("accessory {}: {}", id, sent.error().text())});
    }
    return {};
  }

  Result<> recover() override {
    const std::lock_guard lock(usb_.lock);
    hid_transport_unregister(phone_, kinds_);
    return hid_transport_register(usb_, id_, kinds_).map([this](UsbDeviceHandle&& phone) {
      phone_ = std::move(phone);
    });
  }

  Duration min_interval() const override { return 2ms; }

  // The phone releases whatever a device held when the device goes.
  void close() override { hid_transport_unregister(phone_, kinds_); }

 private:
  const UsbAccess usb_;
  const UsbDeviceId id_;
  const std::vector<HidDeviceKind> kinds_;
  UsbDeviceHandle phone_;
};

}  // namespace

Result<std::unique_ptr<HidTransport>> hid_transport_open_aoa(
    const UsbAccess& usb, const UsbDeviceId& phone, const std::vector<HidDeviceKind>& kinds) {
  Result<UsbDeviceHandle> device = hid_transport_register(usb, phone, kinds);
  MUREL_TRY(device);
  return std::make_unique<AoaHidTransport>(usb, phone, kinds, std::move(*device));
}

}  // namespace murel
