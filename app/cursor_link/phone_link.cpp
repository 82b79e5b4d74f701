#include "app/cursor_link/phone_link.h"

#include "base/text.h"

namespace murel {
namespace {

constexpr Duration kStrangersStatusInterval = 1s;

}  // namespace

PhoneLink::PhoneLink(EventSink& event_sink, Clock& link_clock, const Folders& app_folders,
                     LinkLog::Console console, std::function<void()> on_peer_gone)
    : events(event_sink),
      clock(link_clock),
      folders(app_folders),
      log(link_clock, std::move(console)),
      trust(app_folders.app_data()),
      on_peer_gone_(std::move(on_peer_gone)) {}

bool PhoneLink::wait_for(Duration limit, const std::function<bool(LinkRecord&)>& ready) {
  std::unique_lock lock(mutex_);
  return clock.wait_until(signal_, lock, clock.now() + limit, [&] { return ready(record_); });
}

bool PhoneLink::source_is_peer(const LineSource& source) {
  return record()->hear_from(source, clock.now());
}

LinkLog::Cause PhoneLink::cause_of(const LineSource& source) {
  // Behind the bridge there is only ever the phone on its cable.
  return source.route() == CursorRoute::esp32_usb || record()->is_peer_source(source)
             ? LinkLog::Cause::phone
             : LinkLog::Cause::stranger;
}

Result<LineSource> PhoneLink::active_target() {
  if (std::optional<LineSource> target = record()->active_target()) {
    return std::move(*target);
  }
  return fail(std::string(kNoPeer));
}

void PhoneLink::emit_status(const CursorLinkStatus& status) {
  events.emit_caused_by_peer("murel://cursor-link", to_json(status));
}

void PhoneLink::emit_strangers_status(const CursorLinkStatus& status) {
  const Instant now = clock.now();
  {
    const std::lock_guard lock(mutex_);
    if (now < strangers_status_quiet_until_) {
      strangers_status_held_back_ = true;
      return;
    }
    strangers_status_quiet_until_ = now + kStrangersStatusInterval;
  }
  emit_status(status);
}

void PhoneLink::tell_held_back_status() {
  const Instant now = clock.now();
  CursorLinkStatus latest;
  {
    const std::lock_guard lock(mutex_);
    if (!strangers_status_held_back_ || now < strangers_status_quiet_until_) {
      return;
    }
    strangers_status_held_back_ = false;
    latest = record_.status(now);
    // A phone that came in since has told the page of itself.
    if (latest.phase != LinkPhase::incompatible) {
      return;
    }
    strangers_status_quiet_until_ = now + kStrangersStatusInterval;
  }
  emit_status(latest);
}

bool PhoneLink::take_stranger_reply(const LineSource& source, Answering answering) {
  const Instant now = clock.now();
  StrangerReplies* replies = nullptr;
  {
    const std::lock_guard lock(mutex_);
    replies = answering == Answering::discovery ? &discovery_replies_ : &line_replies_;
    if (replies->take(source.address().address, now)) {
      return true;
    }
  }
  if (held_back_reply_log_rate.admit(kCursorLinkLog.caused_by_peer())) {
    kCursorLinkLog.caused_by_peer().warn(
        "reply to {} held back: more than {} a second to its address, or {} to all others than "
        "the phone",
        source.text(), replies->each().per_second, replies->all().per_second);
  }
  return false;
}

void PhoneLink::reply(const LineSource& source, std::string_view line, Answering answering) {
  reply_with(source, answering, [line] { return std::string(line); });
}

void PhoneLink::reply_with(const LineSource& source, Answering answering,
                           const std::function<std::string()>& make) {
  const bool to_peer = cause_of(source) == LinkLog::Cause::phone;
  if (!to_peer && !take_stranger_reply(source, answering)) {
    return;
  }
  const std::string line = make();
  if (line.empty()) {
    return;
  }
  const Result<> sent =
      source.send_line(line, to_peer ? WhenFull::wait_a_moment : WhenFull::give_up);
  if (!sent && failed_reply_log_rate.admit(kCursorLinkLog)) {
    kCursorLinkLog.caused_by_peer().warn(
        "reply to {} could not be sent line={} error={}", source.text(),
        first_characters(std::string_view(line).substr(0, line.find(' ')), 16), sent.error());
  }
}

void PhoneLink::emit_report(std::string_view kind, const Json& report) {
  Json::Object members = report.members();
  members.emplace(members.begin(), "kind", kind);
  events.emit_caused_by_peer("murel://cursor-link-cal", Json::object_in_order(std::move(members)));
}

void PhoneLink::check_path_timeouts() {
  std::unique_lock lock(mutex_);
  if (!record_.drop_silent_paths(clock.now())) {
    return;
  }
  const SwitchReason reason = record_.switch_reason;
  const bool reachable = record_.active_path() != nullptr;
  lock.unlock();
  if (!reachable) {
    log.desktop("peer timeout — calibration aborted");
  }
  announce_loss(reason);
}

void PhoneLink::on_usb_lost(const BridgeLink& bridge) {
  std::unique_lock lock(mutex_);
  if (record_.bridge_link.get() != &bridge) {
    return;
  }
  // Released after the lock, since the last handle on an attachment joins its thread.
  const std::shared_ptr<BridgeLink> lost = std::move(record_.bridge_link);
  const bool carried_peer = record_.drop_path(CursorRoute::esp32_usb);
  lock.unlock();
  if (carried_peer) {
    log.desktop("usb link down (usbLost)");
    announce_loss(SwitchReason::usb_lost);
  }
}

void PhoneLink::announce_loss(SwitchReason reason) {
  std::unique_lock lock(mutex_);
  if (record_.active_path() == nullptr) {
    lock.unlock();
    go_offline(reason);
    return;
  }
  const CursorLinkStatus status = record_.connected_status();
  lock.unlock();
  emit_status(status);
}

bool PhoneLink::forget_peer() {
  const std::lock_guard lock(mutex_);
  const bool had_peer = record_.peer.has_value();
  record_.replace_peer(std::nullopt);
  record_.cal_session.reset();
  notify_waiters();
  return had_peer;
}

void PhoneLink::go_offline(SwitchReason reason) {
  if (forget_peer()) {
    on_peer_gone_();
    emit_status({.switch_reason = reason});
  }
}

Result<> PhoneLink::unpair() {
  {
    // A handshake holds its turn until the phone is the peer, so it lies wholly before or after.
    const TrustStore::Turn turn = trust.take_turn();
    MUREL_TRY(turn.save(std::nullopt));
    forget_peer();
    record()->negotiation.reset();
  }
  on_peer_gone_();
  emit_status({});
  return {};
}

}  // namespace murel
