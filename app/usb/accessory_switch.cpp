#include "app/usb/accessory.h"
#include "app/usb/aoa_requests.h"
#include "app/usb/reported_step.h"

namespace murel {
namespace {

constexpr Duration kSearchInterval = 100ms;

std::vector<UsbStep> activation_plan() {
  using enum DiagStep;
  return {{"get_protocol", aoa_get_protocol, aoa::get_protocol()},
          {"send_manufacturer", aoa_send_string, aoa::send_string(0, "Ravlo")},
          {"send_model", aoa_send_string, aoa::send_string(1, "MurelM0")},
          {"send_description", aoa_send_string, aoa::send_string(2, "Murel")},
          {"send_version", aoa_send_string, aoa::send_string(3, "1")},
          {"send_uri", aoa_send_string, aoa::send_string(4, "https://murel.invalid/")},
          {"send_serial", aoa_send_string, aoa::send_string(5, "murel-m0")},
          {"start_accessory", aoa_start_accessory, aoa::start_accessory()}};
}

void report_protocol(uint16_t version, UsbDiagEvent& event) {
  event.message = fmt::format("get_protocol: AOA protocol v{}", version);
  if (version == 0) {
    event.severity = DiagSeverity::error;
    event.message = "get_protocol: device returned AOA protocol 0 (not supported)";
    event.code = "aoa.not_supported";
    event.usb->native_code = 0;
  }
}

UsbDiagEvent reenumeration_event(DiagSeverity severity, const UsbDeviceId& device, const char* code,
                                 std::string message) {
  return {.severity = severity,
          .step = DiagStep::aoa_reenumerate,
          .message = std::move(message),
          .device_platform_id = device.platform_id,
          .code = code};
}

// The serial number is all that the phone keeps through the switch.
std::optional<UsbDeviceId> find_accessory(UsbBackend& backend, const UsbDeviceId& phone) {
  for (const UsbDeviceInfo& device : backend.enumerate().value_or(std::vector<UsbDeviceInfo>())) {
    if (device.capability == UsbCapability::aoa_accessory && device.id.serial == phone.serial) {
      return device.id;
    }
  }
  return std::nullopt;
}

}  // namespace

Result<UsbDeviceId> AccessoryService::activate(const std::string& platform_id, uint64_t wait_ms) {
  const std::lock_guard lock(usb_.lock);
  const Result<UsbDeviceId> phone = usb_.backend.find_by_platform_id(platform_id);
  MUREL_TRY(phone);
  Result<UsbDeviceId> accessory = switch_to_accessory(*phone, wait_ms);
  journal_.append({.event = JournalEvent::aoa_reenumerate,
                   .outcome = accessory ? JournalOutcome::ok : JournalOutcome::fail,
                   .code = accessory ? std::nullopt : std::optional(accessory.error()),
                   .instance_id = platform_id});
  return accessory;
}

Result<UsbDeviceId> AccessoryService::switch_to_accessory(const UsbDeviceId& phone,
                                                          uint64_t wait_ms) {
  if (is_accessory_pid(phone.pid)) {
    diag_event_emit(events_, reenumeration_event(DiagSeverity::info, phone, "aoa.already_active",
                                                 "device already in AOA mode"));
    return fail("device {} is already in AOA mode (pid=0x{:04x})", phone.platform_id, phone.pid);
  }
  MUREL_TRY(send_activation(phone));
  return await_accessory(phone, wait_ms);
}

Result<> AccessoryService::send_activation(const UsbDeviceId& phone) {
  Result<UsbDeviceHandle, UsbOpenError> device = usb_.backend.open_by_path(phone);
  if (!device) {
    return fail("open failed during activation: {}", device.error().text());
  }
  for (const UsbStep& step : activation_plan()) {
    auto [reply, event] = run_usb_step(*device, phone, step, "aoa");
    // Only the first step has a reply.
    const std::optional<uint16_t> version = reply ? aoa::protocol_in(*reply) : std::nullopt;
    if (version) {
      report_protocol(*version, event);
    }
    diag_event_emit(events_, event);
    if (!reply) {
      return fail("usb error during activation step `{}`: {}", step.name, reply.error().text());
    }
    if (version == 0) {
      return fail("device {} does not advertise AOA protocol", phone.platform_id);
    }
  }
  return {};
}

Result<UsbDeviceId> AccessoryService::await_accessory(const UsbDeviceId& phone, uint64_t wait_ms) {
  const Instant deadline = deadline_after(duration_from_millis(wait_ms), usb_.clock.now());
  while (usb_.clock.now() < deadline) {
    if (const std::optional<UsbDeviceId> found = find_accessory(usb_.backend, phone)) {
      diag_event_emit(events_, reenumeration_event(DiagSeverity::info, *found, "aoa.reenumerated",
                                                   fmt::format("re-enumerated as 0x{:04x}:0x{:04x}",
                                                               found->vid, found->pid)));
      return *found;
    }
    if (!usb_.clock.sleep_for(kSearchInterval)) {
      break;
    }
  }
  diag_event_emit(events_,
                  reenumeration_event(
                      DiagSeverity::error, phone, "aoa.reenum_timeout",
                      fmt::format("device did not re-enumerate into AOA within {} ms", wait_ms)));
  return fail("device did not re-enumerate as AOA within {} ms", wait_ms);
}

}  // namespace murel
