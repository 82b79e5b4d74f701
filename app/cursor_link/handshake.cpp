#include "app/cursor_link/handshake.h"

#include <algorithm>

#include "base/version.h"

namespace murel {
namespace {

struct LinkFeature {
  std::string_view name;
  std::string_view short_name;
};

constexpr LinkFeature kUsbLinkFeature{"esp32-usb-link-v1", "usb-link-v1"};
constexpr LinkFeature kBlobFeature{"esp32-blob-v1", "blob-v1"};

struct AppHandshake {
  std::string app_version;
  uint32_t protocol = 0;
  std::string model;
  std::string platform;
  std::string device_key;
  std::string secret;
  std::vector<std::string> features;

  void describe(Fields& fields) {
    fields.add("appVersion", app_version);
    fields.add("protocol", protocol);
    fields.add("model", model);
    fields.add("platform", platform);
    fields.add("deviceKey", device_key);
    fields.add("secret", secret);
    fields.add("features", features);
  }

  std::string name() const { return model.empty() ? kUnnamedPhone : model; }
  bool is_device(std::string_view key) const { return !device_key.empty() && device_key == key; }
  bool announces(const LinkFeature& feature) const {
    return std::ranges::any_of(features, [&](const std::string& announced) {
      return announced == feature.name || announced == feature.short_name;
    });
  }

  HandshakeOutcome judged_at(Instant now) const {
    const HandshakeVerdict verdict = protocol == kLinkProtocol ? HandshakeVerdict::compatible
                                     : protocol < kLinkProtocol
                                         ? HandshakeVerdict::app_outdated
                                         : HandshakeVerdict::desktop_outdated;
    return {app_version, now, verdict, protocol};
  }
};

struct HiReply {
  HandshakeVerdict verdict = HandshakeVerdict::compatible;
  std::optional<std::string> desktop_id;
  std::optional<std::string> secret;
  std::optional<uint16_t> upload_port;
  std::string app_version;

  void describe(Fields& fields) {
    const bool speaks_our_protocol =
        verdict == HandshakeVerdict::compatible || verdict == HandshakeVerdict::revoked;
    fields.add("bundledAppVersion", app_version);
    fields.add("desktopId", desktop_id).omit_if_absent();
    fields.computed("desktopVersion", kAppVersion);
    fields.computed("features", Json::array({kUsbLinkFeature.name, kBlobFeature.name}))
        .omit_if(!speaks_our_protocol);
    fields.computed("protocol", kLinkProtocol);
    fields.add("secret", secret).omit_if_absent();
    fields.add("uploadPort", upload_port).omit_if_absent();
    fields.add("verdict", verdict);
  }
};

// What the trust store and the pending pairings say to a compatible HELLO.
struct Admission {
  enum class Kind { admitted, revoked, ignored };

  Kind kind = Kind::ignored;
  // To be stored, once its name and version are brought up to date.
  std::optional<TrustedDevice> device;
};

void send_hi(PhoneLink& link, const LineSource& source, HiReply reply) {
  // The manifest is read only for a reply that goes.
  link.reply_with(source, PhoneLink::Answering::line, [&] {
    reply.app_version = bundled_app_version(link.folders);
    return "HI " + to_json(reply).dump();
  });
}

void refuse_version(PhoneLink& link, const PhoneLine& line, const HandshakeOutcome& outcome) {
  bool concerns_user = true;
  const bool from_phone = link.cause_of(line.source) == LinkLog::Cause::phone;
  const CursorLinkStatus status = incompatible_status(outcome);
  // An old app says HELLO again and again, and anyone on the LAN can: the page hears of a change.
  bool is_news = true;
  {
    const auto record = link.record();
    is_news = record->status(outcome.at) != status;
    record->pending_pairings.remove(line.argument);
    if (record->is_peer_source(line.source)) {
      record->drop_path(line.source.route());
    } else {
      // Anyone on the LAN can send this, and it must not disturb the phone that is in use.
      concerns_user = !record->is_connected(outcome.at);
    }
    if (concerns_user) {
      record->negotiation = outcome;
    }
  }
  send_hi(link, line.source, {.verdict = outcome.verdict});
  if (concerns_user && is_news) {
    if (from_phone) {
      link.emit_status(status);
    } else {
      link.emit_strangers_status(status);
    }
  }
}

Admission judge_admission(PhoneLink& link, const PhoneLine& line, const AppHandshake& hello,
                          std::optional<TrustedDevice> trusted) {
  const bool known = trusted && hello.is_device(trusted->device_key);
  if (line.source.route() == CursorRoute::esp32_usb) {
    // The cable is the proof.
    return {Admission::Kind::admitted, known ? std::move(trusted) : std::nullopt};
  }
  if (!hello.secret.empty()) {
    return trusted && constant_time_equal(trusted->secret, hello.secret)
               ? Admission{Admission::Kind::admitted, std::move(trusted)}
               : Admission{Admission::Kind::revoked};
  }
  if (!link.record()->pending_pairings.is_live(line.argument, link.clock.now())) {
    return {Admission::Kind::ignored};
  }
  return {Admission::Kind::admitted, TrustedDevice{{.device_key = hello.device_key},
                                                   known ? trusted->secret : random_link_token()}};
}

void remember(PhoneLink& link, const TrustStore::Turn& turn, TrustedDevice device,
              const AppHandshake& hello) {
  device.name = hello.name();
  device.app_version = hello.app_version;
  device.last_connected_at = format_utc();
  // The phone is admitted all the same; it only has to pair again next time.
  if (const Result<> saved = turn.save(device);
      !saved && link.trust_save_log_rate.admit(kCursorLinkLog)) {
    kCursorLinkLog.caused_by_peer().warn(
        "trusted phone save failed, it must pair again next time: {}", saved.error());
  }
}

// True when the link now runs along another path than before.
bool make_peer(PhoneLink& link, const LineSource& source, const AppHandshake& hello) {
  const Instant now = link.clock.now();
  const auto record = link.record();
  const bool moved = !record->is_peer_source(source);
  record->negotiation = hello.judged_at(now);
  if (!record->peer || !hello.is_device(record->peer->device_key)) {
    record->replace_peer(LinkPeer{.device_key = hello.device_key});
  }
  // An app that has restarted numbers its display states anew.
  record->phone.display_sequence.reset();
  record->peer->name = hello.name();
  record->peer->sends_blobs = hello.announces(kBlobFeature);
  record->peer->path(source.route()) = PhonePath{source, now};
  if (moved) {
    record->switch_reason = reason_for_gaining(source.route());
  }
  return moved;
}

std::optional<CursorLinkStatus> status_if_reachable(PhoneLink& link) {
  const auto record = link.record();
  return record->active_path() != nullptr ? std::optional(record->connected_status())
                                          : std::nullopt;
}

void welcome(PhoneLink& link, const LineSource& source, const Admission& admission, bool moved) {
  HiReply reply{.desktop_id = link.trust.desktop_instance_id()};
  reply.upload_port = link.record()->upload_port;
  if (source.route() == CursorRoute::lan) {
    reply.secret = admission.device->secret;
  }
  send_hi(link, source, std::move(reply));
  if (BridgeLink* const bridge = source.bridge()) {
    bridge->note_admission();
  }
  // A phone that keeps changing its address would otherwise fill the log.
  if (moved) {
    link.log.heard("route → {} ({})", source.text(), name_of(reason_for_gaining(source.route())));
  }
  // An unpair or a change of route may have come in between.
  if (const std::optional<CursorLinkStatus> status = status_if_reachable(link)) {
    link.emit_status(*status);
  }
}

void admit(PhoneLink& link, const PhoneLine& line, const AppHandshake& hello) {
  Admission admission;
  bool moved = false;
  {
    const TrustStore::Turn turn = link.trust.take_turn();
    admission = judge_admission(link, line, hello, turn.load());
    if (admission.device) {
      remember(link, turn, *admission.device, hello);
    }
    if (admission.kind == Admission::Kind::admitted) {
      moved = make_peer(link, line.source, hello);
    }
  }
  if (admission.kind == Admission::Kind::admitted) {
    welcome(link, line.source, admission, moved);
  } else if (admission.kind == Admission::Kind::revoked) {
    send_hi(link, line.source, {.verdict = HandshakeVerdict::revoked});
  }
}

bool accept_ping(PhoneLink& link, const PhoneLine& line) {
  const Instant now = link.clock.now();
  const auto record = link.record();
  const bool pairing = line.source.route() == CursorRoute::lan &&
                       record->pending_pairings.is_live(line.argument, now);
  if (pairing && !record->peer) {
    record->replace_peer(LinkPeer{.lan_path = PhonePath{line.source, now}});
    record->switch_reason = SwitchReason::lan_up;
  }
  return record->hear_from(line.source, now) || pairing;
}

}  // namespace

void handle_hello(PhoneLink& link, const PhoneLine& line) {
  // What cannot be read comes from an app that is older than the protocol.
  const AppHandshake hello = from_json_text<AppHandshake>(line.rest).value_or(AppHandshake());
  const HandshakeOutcome outcome = hello.judged_at(link.clock.now());
  if (outcome.verdict != HandshakeVerdict::compatible) {
    refuse_version(link, line, outcome);
  } else if (line.source.route() == CursorRoute::esp32_usb && !hello.announces(kUsbLinkFeature)) {
    link.log.heard("rx HELLO over ESP32 USB without esp32-usb-link-v1 — handshake rejected");
    send_hi(link, line.source, {});
  } else {
    admit(link, line, hello);
  }
}

void handle_ping(PhoneLink& link, const PhoneLine& line) {
  if (accept_ping(link, line)) {
    link.reply(line.source, "OK");
  }
}

}  // namespace murel
