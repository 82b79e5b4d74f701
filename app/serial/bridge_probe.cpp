#include "app/serial/bridge_probe.h"

#include "app/serial/log.h"

namespace murel {
namespace {

// A board that is still starting misses what it is sent.
constexpr Duration kPingInterval = 750ms;

Esp32HandshakeStatus status_of(const BridgeIdentity& identity) {
  if (!identity.protocol) {
    return Esp32HandshakeStatus::no_handshake;
  }
  if (identity.protocol == 0U) {
    return Esp32HandshakeStatus::proto_mismatch;
  }
  return identity.hid_readiness == HidReadiness::ready ? Esp32HandshakeStatus::ready
                                                       : Esp32HandshakeStatus::hid_not_ready;
}

}  // namespace

void Esp32ProbeResult::describe(Fields& fields) {
  fields.add("status", status);
  fields.add("fwProto", fw_proto);
  fields.add("expectedProto", expected_proto);
  fields.add("desktopOutdated", desktop_outdated);
  fields.add("boardId", board_id);
  fields.add("fwName", fw_name);
  fields.add("fwVersion", fw_version);
  fields.add("supportsAppLink", supports_app_link);
}

std::optional<BridgeIdentity> serial_link_ping(SerialLink& link, Duration timeout) {
  const uint64_t baseline = link.status().handshake_count();
  LineSubscription lines = link.status().subscribe();
  const Instant deadline = deadline_after(timeout);
  for (Instant ping_at = steady_now();;) {
    if (steady_now() >= ping_at) {
      if (!link.request_line("PING")) {
        return std::nullopt;
      }
      ping_at = deadline_after(kPingInterval);
    }
    lines.next(std::min(deadline, ping_at));
    const BridgeIdentity identity = link.status().identity();
    const bool answered = identity.handshake_sequence > baseline;
    if ((answered && identity.hid_readiness != HidReadiness::unreported) ||
        steady_now() >= deadline || lines.ended()) {
      return answered ? std::optional(identity) : std::nullopt;
    }
  }
}

bool serial_link_enable_applink(SerialLink& link, Duration timeout) {
  if (link.status().protocol() < kAppLinkProtocol) {
    return false;
  }
  LineSubscription lines = link.status().subscribe();
  if (!link.request_line("ENABLE_APPLINK")) {
    return false;
  }
  const Instant deadline = deadline_after(timeout);
  while (const std::optional<BridgeLine> line = lines.next(deadline)) {
    if (std::holds_alternative<bridge_line::AppLinkArmed>(*line)) {
      kSerialLog.info("esp32 applink armed port={}", link.port_name());
      return true;
    }
  }
  return false;
}

Result<Esp32ProbeResult> esp32_probe_port(SerialLinkState& links, const std::string& port,
                                          Duration timeout) {
  const Result<std::shared_ptr<SerialLink>> opened = links.open(port);
  MUREL_TRY(opened);
  SerialLink& link = **opened;
  // Firmware from before the handshake still says who it is, and so is no silent port.
  const BridgeIdentity identity =
      serial_link_ping(link, timeout).value_or(link.status().unconfirmed_identity());
  const bool supports_app_link = identity.protocol >= kAppLinkProtocol;
  if (supports_app_link && !link.status().app_link_armed()) {
    serial_link_enable_applink(link);
  }
  return Esp32ProbeResult{.status = status_of(identity),
                          .fw_proto = identity.protocol,
                          .desktop_outdated = identity.protocol > kExpectedProtocol,
                          .board_id = identity.board_id,
                          .fw_name = identity.name,
                          .fw_version = identity.firmware_version,
                          .supports_app_link = supports_app_link};
}

std::vector<SerialPortInfo> serial_ports_detail_list() {
  OsResult<std::vector<SerialPortInfo>> ports = list_serial_ports();
  if (!ports) {
    kSerialLog.warn("serialport detail enumeration failed: {}", ports.error());
    return {};
  }
  return std::move(*ports);
}

bool is_serial_adapter_vendor(uint16_t vid) {
  return vid == 0x0403 || vid == 0x10C4 || vid == 0x1A86;
}

}  // namespace murel
