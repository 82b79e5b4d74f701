#include "base/numbers.h"
#include "base/text.h"
#include "pal/serial_port.h"
#include "windows/device_set.h"
//
#include <devguid.h>

namespace murel {
namespace {

// From "USB\VID_1A86&PID_7523\…" and from "FTDIBUS\VID_0403+PID_6001+…" alike.
std::optional<uint16_t> usb_id(std::string_view instance_id, std::string_view marker) {
  const size_t at = instance_id.find(marker);
  return at != std::string_view::npos
             ? parse_integer<uint16_t>(instance_id.substr(at + marker.size(), 4), 16)
             : std::nullopt;
}

}  // namespace

OsResult<std::vector<SerialPortInfo>> list_serial_ports() {
  std::vector<SerialPortInfo> ports;
  for (const GUID* const setup_class : {&GUID_DEVCLASS_PORTS, &GUID_DEVCLASS_MODEM}) {
    const OsResult<DeviceSet> set = DeviceSet::present(setup_class);
    MUREL_TRY(set);
    for (SP_DEVINFO_DATA& device : set->members()) {
      const std::string name = set->parameter_text(device, L"PortName");
      const std::string id = to_upper_ascii(set->instance_id(device));
      // Parallel ports are of the same class.
      if (!name.empty() && !name.starts_with("LPT")) {
        ports.push_back({name, usb_id(id, "VID_"), usb_id(id, "PID_")});
      }
    }
  }
  return ports;
}

}  // namespace murel
