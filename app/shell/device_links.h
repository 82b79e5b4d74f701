// Everything between the application and the attached hardware, in the order of its dependencies:
// USB, the bridge's serial link and data route, the HID session, the flasher, and the view of the
// devices.
#pragma once

#include "app/commands/command_table.h"
#include "app/device/device_watcher.h"
#include "app/hid/hid_session.h"
#include "app/maintenance/firmware.h"
#include "app/runtime_engine/engine_sinks.h"

namespace murel {

struct AppState;

struct DeviceLinks {
  DeviceLinks(AppState& state, EventSink& events, const Folders& folders, TopicLog& perf_log);

  void manage_in(StateRegistry& states);
  void register_commands(CommandTable& commands, const Folders& folders);
  // For the engine. Without a session its touches go nowhere.
  std::function<void(const TouchReport&)> touch_sink();
  // At exit: after this no thread here calls the areas above.
  void stop();

  // Answered by an area above these, which sets it during start-up.
  std::function<uint32_t()> cursor_effective_hz = [] { return 0; };

  UsbBackend& usb;
  AccessoryService accessory;
  SerialDiagnostics serial_diagnostics;
  SerialLinkState serial_links{serial_diagnostics};
  HidSessionState hid_session;
  Esp32RouteState route{serial_links};
  DataRoutePolicyState route_policy{route};
  FirmwareState firmware;
  RejectedDevicesStore rejected_devices;
  DeviceView view;
  DeviceWatcher watcher;
};

}  // namespace murel
