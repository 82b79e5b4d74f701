#include "app/app_link/route_pump.h"

#include "app/app_link/log.h"
#include "base/scope_exit.h"

namespace murel {
namespace {

using Kind = AppLinkSendError::Kind;

constexpr Duration kReceiveTimeout = 200ms;
constexpr int kMaxReadErrors = 10;
constexpr Duration kReadErrorPause = 100ms;
constexpr Duration kPeerAbsentAfter = 8s;
constexpr Duration kKeepaliveAfter = 6s;
constexpr Duration kKeepaliveInterval = 5s;

}  // namespace

RoutePump::RoutePump(std::shared_ptr<AppLinkTransport> transport,
                     std::shared_ptr<AppLinkSender> sender, std::unique_ptr<RouteReceiver> receiver,
                     Clock& clock)
    : transport_(std::move(transport)),
      sender_(std::move(sender)),
      receiver_(std::move(receiver)),
      clock_(clock),
      last_message_at_(clock.now()),
      last_keepalive_at_(last_message_at_) {}

void RoutePump::run() {
  const ScopeExit finished([this] { finish(); });
  while (!this_thread::stop_requested() && pump_once()) {
  }
}

void RoutePump::finish() {
  alive_ = false;
  if (const std::unique_ptr<RouteReceiver> receiver = std::move(receiver_)) {
    receiver->on_lost();
  }
}

AppLinkResult<std::optional<AppLinkMessage>> RoutePump::next_message() {
  if (messages_.empty()) {
    const AppLinkResult<std::optional<Bytes>> received = transport_->receive_frame(kReceiveTimeout);
    MUREL_TRY(received);
    if (*received) {
      sender_->note_traffic();
      append(buffer_, **received);
    }
    while (const std::optional<AppLinkFrame> frame = app_link_decode_frame(buffer_)) {
      if (std::optional<AppLinkMessage> message = decoder_.decode(*frame, clock_.now())) {
        messages_.push_back(std::move(*message));
      }
    }
  }
  return messages_.empty() ? std::nullopt : std::optional(messages_.pop_front());
}

bool RoutePump::pump_once() {
  const AppLinkResult<std::optional<AppLinkMessage>> message = next_message();
  if (message && *message) {
    read_errors_ = 0;
    peer_absent_ = false;
    last_message_at_ = clock_.now();
    if (receiver_) {
      receiver_->on_message(**message);
    }
    return true;
  }
  if (!message && message.error().kind != Kind::busy) {
    return survives(message.error()) && watch_silence();
  }
  if (receiver_) {
    receiver_->on_idle();
  }
  return watch_silence();
}

bool RoutePump::survives(const AppLinkSendError& read_error) {
  if (read_error.kind == Kind::closed) {
    kAppLinkLog.info("esp32 data route: serial link closed");
    return false;
  }
  kAppLinkLog.warn("esp32 data route read error ({}): {}", ++read_errors_, read_error.text);
  return read_errors_ < kMaxReadErrors && clock_.sleep_for(kReadErrorPause);
}

bool RoutePump::watch_silence() {
  const Instant now = clock_.now();
  const Duration silence = now - last_message_at_;
  if (silence >= kPeerAbsentAfter && !peer_absent_.exchange(true)) {
    kAppLinkLog.info("esp32 data route: no App traffic (peer absent)");
  }
  if (silence < kKeepaliveAfter || now - last_keepalive_at_ < kKeepaliveInterval) {
    return true;
  }
  last_keepalive_at_ = now;
  const AppLinkResult<> sent = sender_->send_keepalive();
  if (!sent && sent.error().kind == Kind::other) {
    kAppLinkLog.warn("esp32 data route probe failed: {}", sent.error().text);
  }
  return sent || sent.error().kind != Kind::closed;
}

}  // namespace murel
