// The phone link, joined to the HID session, the bridge's data route and the LAN interface.
#pragma once

#include "app/cursor_link/bridge_route.h"
#include "app/lan/lan_network.h"
#include "app/shell/device_links.h"

namespace murel {

class PhoneLinks final : private TouchOutput {
 public:
  PhoneLinks(EventSink& events, const Folders& folders, DeviceLinks& devices, LanNetworkState& lan);
  // The device watcher could open the data route, which calls in here.
  ~PhoneLinks() override { devices_.stop(); }

  // These two log a failure, and the application goes on without that listener.
  void start_socket();
  void start_raw_test_control();
  // For the engine.
  std::function<void(double x, double y)> cursor_sink();

  CursorLinkState state;

 private:
  bool is_running() const override { return devices_.hid_session.is_running(); }
  bool owner_is(std::string_view owner) const override;
  Result<> send_touch(ByteView report) override;
  void shutdown() override { devices_.hid_session.shutdown(); }

  DeviceLinks& devices_;
  BridgeRoute bridge_route_;
};

}  // namespace murel
