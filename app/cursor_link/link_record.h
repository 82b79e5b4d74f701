// All that the link lock guards, with the rules that read and change it. It does no input or
// output and reads no clock.
#pragma once

#include <set>

#include "app/cursor_link/link_status.h"
#include "app/cursor_link/pairing.h"
#include "app/cursor_link/reported_state.h"

namespace murel {

// A path on which the phone has been silent for longer is dropped.
inline constexpr Duration kPathTimeout = 6s;

// The name of a phone that gives none.
inline constexpr const char* kUnnamedPhone = "Phone";

struct PhonePath {
  LineSource source;
  Instant last_seen;
};

struct LinkPeer {
  std::string device_key;
  std::string name = kUnnamedPhone;
  bool sends_blobs = false;
  std::optional<PhonePath> lan_path;
  std::optional<PhonePath> bridge_path;

  std::optional<PhonePath>& path(CursorRoute route) {
    return route == CursorRoute::lan ? lan_path : bridge_path;
  }
  const std::optional<PhonePath>& path(CursorRoute route) const {
    return route == CursorRoute::lan ? lan_path : bridge_path;
  }
};

struct HandshakeOutcome {
  std::string app_version;
  Instant at;
  HandshakeVerdict verdict = HandshakeVerdict::compatible;
  uint32_t app_protocol = 0;
};

// The sequence numbers of one raw-touch test's exchange with the phone.
struct CalSession {
  std::string id;
  std::set<uint32_t> acked;
  std::set<uint32_t> received;
  uint32_t next_seq = 0;
};

struct CursorContextReady {
  uint64_t epoch = 0;
  uint32_t generation = 0;
  int32_t display_id = 0;

  bool operator==(const CursorContextReady&) const = default;
};

struct LinkRecord {
  // The peer's path on the active route, however long ago it was heard from; null without one.
  const PhonePath* active_path() const;
  // Where a line or a packet for the peer goes.
  std::optional<LineSource> active_target() const;
  bool is_connected(Instant now) const;
  bool is_peer_source(const LineSource& source) const;
  // Keeps the sender's path alive, and tells whether it is the peer on the active route.
  bool hear_from(const LineSource& source, Instant now);
  // Null unless the open session has this id.
  CalSession* cal_session_named(std::string_view id);

  void replace_peer(std::optional<LinkPeer> next);
  // False when the peer had no such path.
  bool drop_path(CursorRoute lost);
  bool drop_silent_paths(Instant now);

  CursorLinkStatus status(Instant now) const;
  // Only with an active path.
  CursorLinkStatus connected_status() const;
  DataLinkStatus data_link_status() const;

  CursorRoute route = CursorRoute::lan;
  uint64_t route_generation = 0;
  std::optional<uint16_t> cursor_port;
  std::optional<uint16_t> upload_port;
  std::shared_ptr<BridgeLink> bridge_link;
  PendingPairings pending_pairings;
  // Taken together with the target, so that no packet for a path outnumbers the one that hid it.
  uint16_t cursor_seq = 0;
  CursorPosition last_position;

  std::optional<LinkPeer> peer;
  std::optional<HandshakeOutcome> negotiation;
  SwitchReason switch_reason = SwitchReason::none;
  ReportedState phone;
  std::optional<CalSession> cal_session;
  std::optional<CursorContextReady> context_ready;
};

CursorLinkStatus incompatible_status(const HandshakeOutcome& outcome);

}  // namespace murel
