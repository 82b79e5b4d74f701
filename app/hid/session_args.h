// How the page asks for a HID session.
#pragma once

#include "app/hid/hid_report.h"
#include "base/json_record.h"

namespace murel {

// {"kind": "aoa"} or {"kind": "serial", "port": "COM5"}.
struct TransportChoice {
  // None for the accessory.
  std::optional<std::string> serial_port{};

  std::string_view name() const { return serial_port ? "serial" : "aoa"; }
};

template <>
struct JsonCodec<TransportChoice> {
  static Result<> read(const Json& json, TransportChoice& choice, RecordForms forms);
};

struct HidSessionStartArgs {
  // The phone's platform id; only the accessory transport uses it, and the list of devices.
  std::string device_selector{};
  std::vector<HidDeviceKind> devices{};
  TransportChoice transport{};
  bool runtime_perf_logging = false;
  // A label of whoever starts the session.
  std::optional<std::string> owner{};

  void describe(Fields& fields);
};

}  // namespace murel
