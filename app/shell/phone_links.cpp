#include "app/shell/phone_links.h"

#include "app/shell/log.h"
#include "base/environment.h"

namespace murel {

PhoneLinks::PhoneLinks(EventSink& events, const Folders& folders, DeviceLinks& devices,
                       LanNetworkState& lan)
    : state(events, real_clock(), folders, devices.serial_diagnostics, *this),
      devices_(devices),
      bridge_route_(state, devices.route, devices.route_policy) {
  state.hooks.lan_address = [&lan] {
    lan.refresh();
    const std::optional<LanSelectedInterface> chosen = lan.selected();
    return chosen ? std::optional(chosen->ipv4) : std::nullopt;
  };
  devices.cursor_effective_hz = [this] { return state.stream.effective_hz(); };
}

void PhoneLinks::start_socket() {
  const Endpoint local{kAnyAddress, env_port("MUREL_CURSOR_PORT", kDefaultCursorPort)};
  if (const Result<uint16_t> port = state.socket_start(local)) {
    kShellLog.info("cursor-link socket listening on {}:{}", kAnyAddress, *port);
  } else {
    kShellLog.warn("cursor-link socket failed to start: {}", port.error());
  }
}

void PhoneLinks::start_raw_test_control() {
  if (const Result<uint16_t> port = state.raw_test_control.start(kRawTestControlPort)) {
    kShellLog.info("Zavura raw-test control listening on {}:{}", kLoopbackAddress, *port);
  } else {
    kShellLog.warn("Zavura raw-test control failed to start: {}", port.error());
  }
}

std::function<void(double x, double y)> PhoneLinks::cursor_sink() {
  return [this](double x, double y) { state.stream.push_position(x, y); };
}

bool PhoneLinks::owner_is(std::string_view owner) const {
  return devices_.hid_session.owner_is(owner);
}

Result<> PhoneLinks::send_touch(ByteView report) {
  return devices_.hid_session.send_report(HidReportKind::touch, report);
}

}  // namespace murel
