// Looks at the devices every two seconds: keeps the bridge's data route in step with them, and
// tells the page when they have changed.
#pragma once

#include "app/app_link/route_policy.h"
#include "app/device/device_view.h"
#include "app/serial/bridge_probe.h"
#include "host/events.h"

namespace murel {

// The open link's port; else the one USB serial adapter that could be a bridge, which is then
// opened and asked who it is. Several candidates count as none.
std::optional<std::string> esp32_bridge_port_detect(
    SerialLinkState& links, const std::function<std::vector<SerialPortInfo>()>& list_ports);

struct DeviceWatcherServices {
  EventSink& events;
  const DeviceView& view;
  SerialLinkState& links;
  Esp32RouteState& route;
  const DataRoutePolicyState& policy;
  // While the firmware is being flashed the port is the flasher's.
  std::function<bool()> is_flashing;
  std::function<std::vector<SerialPortInfo>()> list_ports = serial_ports_detail_list;
};

class DeviceWatcher {
 public:
  explicit DeviceWatcher(DeviceWatcherServices services) : services_(std::move(services)) {}

  void start();
  void stop() { thread_.stop_and_join(); }
  // What the thread does each time.
  void pass();

 private:
  bool wants_bridge() const;

  const DeviceWatcherServices services_;
  std::optional<std::string> last_fingerprint_;
  Thread thread_;
};

}  // namespace murel
