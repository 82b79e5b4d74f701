#include "app/shell/device_links.h"

#include "app/app_link/route_commands.h"
#include "app/device/device_commands.h"
#include "app/hid/hid_commands.h"
#include "app/serial/serial_commands.h"
#include "app/shell/application.h"
#include "app/shell/log.h"
#include "app/usb/usb_commands.h"

namespace murel {
namespace {

UsbAccess usb_access(AppState& state) { return {*state.usb, state.accessory_test_lock}; }

}  // namespace

DeviceLinks::DeviceLinks(AppState& state, EventSink& events, const Folders& folders,
                         TopicLog& perf_log)
    : usb(*state.usb),
      accessory(usb_access(state), events, state.journal),
      hid_session({events, usb_access(state), serial_links, perf_log, state.hid_session_running}),
      firmware(folders, events, serial_links,
               [this] {
                 hid_session.shutdown();
                 route.close();
               }),
      rejected_devices(
          folders.app_data().value_or(folders.temp / "murel") / "rejected-devices.json",
          [&api = *state.api](std::string_view since) { return api_rejected_devices(api, since); }),
      view(usb, state.hid_session_running, rejected_devices),
      watcher({events, view, serial_links, route, route_policy,
               [this] { return firmware.flashing(); }}) {}

void DeviceLinks::manage_in(StateRegistry& states) {
  states.manage(usb);
  states.manage(accessory);
  states.manage(serial_diagnostics);
  states.manage(serial_links);
  states.manage(hid_session);
  states.manage(route);
  states.manage(route_policy);
  states.manage(firmware);
  states.manage(rejected_devices);
  states.manage(view);
}

void DeviceLinks::register_commands(CommandTable& commands, const Folders& folders) {
  register_usb_commands(commands);
  register_serial_commands(commands, folders,
                           {.shut_down_hid_session = [this] { return hid_session.shutdown(); },
                            .cursor_effective_hz = [this] { return cursor_effective_hz(); }});
  register_hid_commands(commands);
  register_route_commands(commands);
  register_firmware_commands(commands);
  register_device_commands(commands);
}

std::function<void(const TouchReport&)> DeviceLinks::touch_sink() {
  // Told when reports start and stop reaching the session, not for each one: a motion step logs
  // nothing. No warning: play without a phone sends them nowhere, and a session that failed has
  // said so. Only the engine thread calls it.
  return [this, refused = false](const TouchReport& report) mutable {
    const Result<> sent = hid_session.send_report(HidReportKind::touch, report.bytes());
    if (sent.has_value() != refused) {
      return;
    }
    refused = !sent;
    if (refused) {
      kShellLog.info("touch reports do not reach the HID session error={}", sent.error());
    } else {
      kShellLog.info("touch reports reach the HID session again");
    }
  };
}

void DeviceLinks::stop() {
  watcher.stop();
  route.close();
}

}  // namespace murel
