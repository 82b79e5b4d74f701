// One step of USB work, as the page hears of it on "murel://diag".
#pragma once

#include "base/crypto.h"
#include "base/json_record.h"
#include "base/time.h"
#include "host/events.h"

namespace murel {

enum class DiagSeverity { info, error };
constexpr auto enum_names(DiagSeverity) { return names("info", "error"); }

enum class DiagStep {
  enumerate,
  aoa_get_protocol,
  aoa_send_string,
  aoa_start_accessory,
  aoa_reenumerate,
  hid_register,
  hid_set_report_desc,
  hid_send_input,
  hid_unregister,
};
constexpr auto enum_names(DiagStep) {
  return names("enumerate", "aoa_get_protocol", "aoa_send_string", "aoa_start_accessory",
               "aoa_reenumerate", "hid_register", "hid_set_report_desc", "hid_send_input",
               "hid_unregister");
}

struct UsbRequestDiag {
  std::optional<uint8_t> request{};
  std::optional<uint16_t> value{};
  std::optional<uint16_t> index{};
  std::optional<uint16_t> length{};
  std::optional<int64_t> native_code{};
  uint64_t elapsed_micros = 0;

  void describe(Fields& fields) {
    fields.add("request", request);
    fields.add("value", value);
    fields.add("index", index);
    fields.add("length", length);
    fields.add("native_code", native_code);
    fields.add("elapsed_micros", elapsed_micros);
  }
};

struct UsbDiagEvent {
  std::string event_id = random_uuid();
  std::string at = format_utc();
  DiagSeverity severity = DiagSeverity::info;
  DiagStep step = DiagStep::enumerate;
  std::string message{};
  std::optional<std::string> device_platform_id{};
  std::optional<UsbRequestDiag> usb{};
  std::optional<std::string> code{};

  void describe(Fields& fields) {
    fields.add("event_id", event_id);
    fields.add("at", at);
    fields.add("severity", severity);
    fields.add("step", step);
    fields.add("message", message);
    fields.add("device_platform_id", device_platform_id);
    fields.add("usb", usb);
    fields.add("code", code);
  }
};

inline void diag_event_emit(EventSink& events, const UsbDiagEvent& event) {
  events.emit("murel://diag", to_json(event));
}

}  // namespace murel
