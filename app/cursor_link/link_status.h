// What the page is told about the connection.
#pragma once

#include "app/cursor_link/line_source.h"
#include "base/json_record.h"

namespace murel {

inline constexpr uint32_t kLinkProtocol = 1;

enum class LinkPhase { connected, incompatible, offline };
constexpr auto enum_names(LinkPhase) { return names("connected", "incompatible", "offline"); }

enum class HandshakeVerdict { compatible, app_outdated, desktop_outdated, revoked };
constexpr auto enum_names(HandshakeVerdict) {
  return names("compatible", "appOutdated", "desktopOutdated", "revoked");
}

enum class SwitchReason { none, lan_up, usb_up, usb_lost, lan_lost };
constexpr auto enum_names(SwitchReason) {
  return names("none", "lanUp", "usbUp", "usbLost", "lanLost");
}

constexpr SwitchReason reason_for_gaining(CursorRoute route) {
  return route == CursorRoute::lan ? SwitchReason::lan_up : SwitchReason::usb_up;
}
constexpr SwitchReason reason_for_losing(CursorRoute route) {
  return route == CursorRoute::lan ? SwitchReason::lan_lost : SwitchReason::usb_lost;
}

struct CursorLinkStatus {
  LinkPhase phase = LinkPhase::offline;
  std::optional<std::string> name;
  std::string device_key;
  std::optional<HandshakeVerdict> negotiation;
  std::string app_version;
  std::optional<uint32_t> app_protocol;
  std::optional<CursorRoute> route;
  std::optional<SwitchReason> switch_reason;

  bool operator==(const CursorLinkStatus&) const = default;

  void describe(Fields& fields) {
    fields.add("phase", phase);
    fields.add("name", name).omit_if_absent();
    fields.add("deviceKey", device_key).omit_if(device_key.empty());
    fields.add("negotiation", negotiation).omit_if_absent();
    fields.add("appVersion", app_version).omit_if(app_version.empty());
    fields.add("appProtocol", app_protocol).omit_if_absent();
    // Only this record spells the bridge route that way.
    fields.computed("route", route == CursorRoute::lan ? "lan" : "usbEsp32").omit_if(!route);
    fields.add("switchReason", switch_reason).omit_if_absent();
  }
};

struct DataLinkStatus {
  CursorRoute policy = CursorRoute::lan;
  std::string_view state;
  uint64_t generation = 0;
  std::string_view reason;

  void describe(Fields& fields) {
    fields.add("policy", policy);
    fields.add("state", state);
    fields.add("generation", generation);
    fields.computed("attempt", 0);
    fields.add("reason", reason).omit_if(reason.empty());
  }
};

}  // namespace murel
