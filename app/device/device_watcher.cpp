#include "app/device/device_watcher.h"

#include <set>

#include "app/device/log.h"

namespace murel {
namespace {

constexpr Duration kPassInterval = 2s;

}  // namespace

std::optional<std::string> esp32_bridge_port_detect(
    SerialLinkState& links, const std::function<std::vector<SerialPortInfo>()>& list_ports) {
  if (const std::shared_ptr<SerialLink> link = links.current(); link && link->alive()) {
    return link->port_name();
  }
  std::set<std::string> candidates;
  for (const SerialPortInfo& port : list_ports()) {
    if (port.vid && is_serial_adapter_vendor(*port.vid)) {
      candidates.insert(port.name);
    }
  }
  if (candidates.size() != 1) {
    return std::nullopt;
  }
  const std::string& port = *candidates.begin();
  const Result<std::shared_ptr<SerialLink>> link = links.open(port);
  if (!link) {
    kDeviceLog.warn("global ESP32 serial open failed: {} port={}", link.error(), port);
    return std::nullopt;
  }
  if (const SerialResult<> asked = (*link)->request_line("PING"); !asked) {
    kDeviceLog.warn("global ESP32 PING failed: {} port={}", asked.error().text, port);
  }
  return port;
}

void DeviceWatcher::start() {
  thread_ = Thread::start_essential("murel-devices", [this] {
    do {
      pass();
    } while (this_thread::sleep_for(kPassInterval));
  });
}

void DeviceWatcher::pass() {
  const DeviceSnapshot snapshot = services_.view.inspect();

  services_.route.run(wants_bridge()
                          ? esp32_bridge_port_detect(services_.links, services_.list_ports)
                          : std::nullopt);
  // Whoever closed the route during this pass may have been too early to find it open.
  if (!wants_bridge()) {
    services_.route.close();
  }

  const std::string fingerprint = device_set_fingerprint(snapshot);
  if (std::exchange(last_fingerprint_, fingerprint) != fingerprint) {
    services_.events.emit("murel://device", to_json(snapshot));
  }
}

bool DeviceWatcher::wants_bridge() const {
  return services_.policy.get().route == CursorRoute::esp32_usb && !services_.is_flashing();
}

}  // namespace murel
