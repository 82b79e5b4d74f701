#include "app/usb/accessory.h"
#include "app/usb/aoa_requests.h"
#include "app/usb/hid_descriptors.h"
#include "app/usb/reported_step.h"

namespace murel {
namespace {

// The first version with HID.
constexpr uint16_t kNeededProtocol = 2;
constexpr uint16_t kTestKeyboardId = 1;
constexpr std::array<uint8_t, 8> kNoKeys{};

std::vector<UsbStep> keyboard_test_plan() {
  using enum DiagStep;
  return {{"register_hid", hid_register, aoa::register_hid(kTestKeyboardId, kKeyboardDescriptor)},
          {"set_report_desc", hid_set_report_desc,
           aoa::set_report_descriptor(kTestKeyboardId, kKeyboardDescriptor)},
          {"neutral_report", hid_send_input, aoa::send_hid_event(kTestKeyboardId, kNoKeys)},
          {"unregister_hid", hid_unregister, aoa::unregister_hid(kTestKeyboardId)}};
}

// The phone's protocol version; 0 when it gives none. An accessory is not asked.
Result<uint16_t, UsbOpenError> aoa_probe(UsbBackend& backend, const UsbDeviceId& phone) {
  if (is_accessory_pid(phone.pid)) {
    return kNeededProtocol;
  }
  Result<UsbDeviceHandle, UsbOpenError> device = backend.open_by_path(phone);
  MUREL_TRY(device);
  const Bytes reply = device->control_transfer(aoa::get_protocol()).value_or(Bytes());
  return aoa::protocol_in(reply).value_or(0);
}

HidKeyboardTestResult test_failure(std::string_view reason) {
  return {.code = fmt::format("hid_{}", reason)};
}

}  // namespace

Result<AoaSupportResult> AccessoryService::check_support(const std::string& platform_id) {
  const std::lock_guard lock(usb_.lock);
  const Result<UsbDeviceId> phone = usb_.backend.find_by_platform_id(platform_id);
  MUREL_TRY(phone);
  const Result<uint16_t, UsbOpenError> version = aoa_probe(usb_.backend, *phone);
  if (!version) {
    return AoaSupportResult{.status = AoaSupport::cannot_open, .reason = version.error().kind};
  }
  return AoaSupportResult{
      *version >= kNeededProtocol ? AoaSupport::supported : AoaSupport::not_supported, *version};
}

Result<HidKeyboardTestResult> AccessoryService::test_keyboard(const std::string& platform_id) {
  const std::lock_guard lock(usb_.lock);
  const Result<UsbDeviceId> phone = usb_.backend.find_by_platform_id(platform_id);
  MUREL_TRY(phone);
  Result<UsbDeviceHandle, UsbOpenError> device = usb_.backend.open_by_path(*phone);
  if (!device) {
    return test_failure(name_of(device.error().kind));
  }
  const std::vector<UsbStep> plan = keyboard_test_plan();
  uint64_t slowest = 0;
  for (const UsbStep& step : plan) {
    const auto [reply, event] = run_usb_step(*device, *phone, step, "hid");
    diag_event_emit(events_, event);
    if (!reply) {
      return test_failure(name_of(reply.error().kind));
    }
    slowest = std::max(slowest, event.usb->elapsed_micros);
    if (step.diag_step == DiagStep::hid_set_report_desc) {
      usb_.clock.sleep_for(aoa::kHidSettleTime);
    }
  }
  return HidKeyboardTestResult{.ok = true, .total_steps = plan.size(), .max_step_micros = slowest};
}

}  // namespace murel
