#include "app/cursor_link/link_record.h"

namespace murel {
namespace {

// For so long after its handshake, an app that does not fit is shown as such.
constexpr Duration kIncompatibleNotice = 900s;

}  // namespace

const PhonePath* LinkRecord::active_path() const {
  return peer && peer->path(route) ? &*peer->path(route) : nullptr;
}

std::optional<LineSource> LinkRecord::active_target() const {
  const PhonePath* const path = active_path();
  if (path == nullptr) {
    return std::nullopt;
  }
  if (route == CursorRoute::lan) {
    return path->source;
  }
  // The bridge may have been attached anew since the handshake.
  return bridge_link ? std::optional(LineSource(bridge_link)) : std::nullopt;
}

bool LinkRecord::is_connected(Instant now) const {
  const PhonePath* const path = active_path();
  return path != nullptr && now - path->last_seen <= kPathTimeout;
}

bool LinkRecord::is_peer_source(const LineSource& source) const {
  return peer && peer->path(source.route()) &&
         peer->path(source.route())->source.address() == source.address();
}

bool LinkRecord::hear_from(const LineSource& source, Instant now) {
  if (!is_peer_source(source)) {
    return false;
  }
  peer->path(source.route())->last_seen = now;
  return source.route() == route;
}

CalSession* LinkRecord::cal_session_named(std::string_view id) {
  return cal_session && cal_session->id == id ? &*cal_session : nullptr;
}

void LinkRecord::replace_peer(std::optional<LinkPeer> next) {
  peer = std::move(next);
  phone = {};
  switch_reason = SwitchReason::none;
}

bool LinkRecord::drop_path(CursorRoute lost) {
  if (!peer || !peer->path(lost)) {
    return false;
  }
  peer->path(lost).reset();
  switch_reason = reason_for_losing(lost);
  return true;
}

bool LinkRecord::drop_silent_paths(Instant now) {
  bool dropped = false;
  for (const CursorRoute kind : {CursorRoute::lan, CursorRoute::esp32_usb}) {
    if (peer && peer->path(kind) && now - peer->path(kind)->last_seen > kPathTimeout) {
      dropped = drop_path(kind);
    }
  }
  return dropped;
}

CursorLinkStatus LinkRecord::status(Instant now) const {
  if (is_connected(now)) {
    return connected_status();
  }
  if (negotiation && negotiation->verdict != HandshakeVerdict::compatible &&
      now - negotiation->at <= kIncompatibleNotice) {
    return incompatible_status(*negotiation);
  }
  return {};
}

CursorLinkStatus LinkRecord::connected_status() const {
  CursorLinkStatus status{.phase = LinkPhase::connected,
                          .name = peer->name,
                          .device_key = peer->device_key,
                          .negotiation = HandshakeVerdict::compatible,
                          .route = route,
                          .switch_reason = switch_reason};
  if (negotiation) {
    status.app_version = negotiation->app_version;
    status.app_protocol = negotiation->app_protocol;
  }
  return status;
}

DataLinkStatus LinkRecord::data_link_status() const {
  const auto in_state = [this](std::string_view state, std::string_view reason = {}) {
    return DataLinkStatus{route, state, route_generation, reason};
  };
  if (active_path() != nullptr) {
    return in_state("connected");
  }
  if (route == CursorRoute::esp32_usb) {
    return bridge_link ? in_state("handshaking") : in_state("connecting", "bridge_unavailable");
  }
  return cursor_port ? in_state("connecting") : in_state("waitingPrerequisite", "lan_unavailable");
}

CursorLinkStatus incompatible_status(const HandshakeOutcome& outcome) {
  return {.phase = LinkPhase::incompatible,
          .negotiation = outcome.verdict,
          .app_version = outcome.app_version,
          .app_protocol = outcome.app_protocol};
}

}  // namespace murel
