// Finding out who is at the other end of a port. These wait for the board, on the caller's thread.
#pragma once

#include "app/serial/serial_link.h"

namespace murel {

enum class Esp32HandshakeStatus { ready, hid_not_ready, no_handshake, proto_mismatch };
constexpr auto enum_names(Esp32HandshakeStatus) {
  return names("ready", "hid_not_ready", "no_handshake", "proto_mismatch");
}

struct Esp32ProbeResult {
  Esp32HandshakeStatus status = Esp32HandshakeStatus::no_handshake;
  std::optional<uint32_t> fw_proto{};
  uint32_t expected_proto = kExpectedProtocol;
  bool desktop_outdated = false;
  std::optional<std::string> board_id{};
  std::optional<BridgeName> fw_name{};
  std::optional<std::string> fw_version{};
  bool supports_app_link = false;

  void describe(Fields& fields);
};

// None when no handshake follows in time.
std::optional<BridgeIdentity> serial_link_ping(SerialLink& link, Duration timeout);
// The bridge forgets this with every handshake. False at once for firmware without the app link.
bool serial_link_enable_applink(SerialLink& link, Duration timeout = 1500ms);

// Fails only when the port cannot be opened. Leaves the link open, and armed where it can be.
[[nodiscard]] Result<Esp32ProbeResult> esp32_probe_port(SerialLinkState& links,
                                                        const std::string& port, Duration timeout);

// Empty, with a warning, when the system cannot tell.
std::vector<SerialPortInfo> serial_ports_detail_list();
// The makers of the USB serial adapters that bridge boards carry.
bool is_serial_adapter_vendor(uint16_t vid);

}  // namespace murel
