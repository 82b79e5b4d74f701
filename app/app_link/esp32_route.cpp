#include "app/app_link/esp32_route.h"

#include "app/app_link/log.h"
#include "app/serial/bridge_probe.h"
#include "app/serial/port_names.h"
#include "base/crypto.h"
#include "base/numbers.h"

namespace murel {
namespace {

// So that a whole frame fits one downlink envelope.
constexpr size_t kMaxPayload = kMaxEnvelopePayload - kFrameOverhead;
constexpr std::array<Duration, 7> kRetryDelays{0s, 500ms, 1s, 2s, 5s, 10s, 30s};

uint64_t unix_millis_after(Duration delay) {
  return saturating_cast<uint64_t>(unix_millis() + whole_millis(delay));
}

// The bridge forgets its arming whenever it restarts.
void rearm_if_needed(SerialLink& link) {
  if (!link.status().app_link_armed() && serial_link_enable_applink(link)) {
    kAppLinkLog.info("esp32 data route re-armed after a firmware reboot");
  }
}

}  // namespace

void Esp32Route::describe(Fields& fields) {
  fields.add("open", open);
  fields.add("generation", generation);
  fields.add("attempt", attempt);
  fields.add("nextRetryAt", next_retry_at).omit_if_absent();
  fields.add("port", port).omit_if_absent();
  fields.add("firmwareTooOld", firmware_too_old);
  fields.add("fwProto", fw_proto).omit_if_absent();
  fields.add("peerAbsent", peer_absent);
  fields.add("error", error).omit_if_absent();
}

Duration esp32_route_retry_delay(std::string_view port, uint32_t attempt) {
  const Duration base = kRetryDelays[std::clamp<size_t>(attempt, 1, kRetryDelays.size()) - 1];
  const Bytes hash = sha256(bytes_of(fmt::format("{}#{}", port, attempt)));
  const int64_t percent = 80 + read_le<uint32_t>(hash) % 41;
  return base * percent / 100;
}

void Esp32RouteState::run(const std::optional<std::string>& port) {
  const std::lock_guard transition(transition_mutex_);
  if (route_) {
    const bool same_port = port && is_same_port(route_->link->port_name(), *port);
    if (same_port && route_->pump->alive() && route_->link->alive()) {
      rearm_if_needed(*route_->link);
      return;
    }
    kAppLinkLog.info("esp32 data route closing port={}", route_->link->port_name());
    end_route();
    if (same_port) {
      record_failure(*port, "esp32_reader_closed");
    }
  }
  if (port && !is_backing_off(*port)) {
    try_to_open(*port);
  }
}

void Esp32RouteState::close() {
  const std::lock_guard transition(transition_mutex_);
  end_route();
}

void Esp32RouteState::try_to_open(const std::string& port) {
  const std::shared_ptr<SerialLink> link = links_.for_port(port);
  const std::optional<uint32_t> protocol = link ? link->status().protocol() : std::nullopt;
  if (!protocol || !accepts_firmware(port, *protocol)) {
    return;
  }
  if (link->status().app_link_armed() || serial_link_enable_applink(*link)) {
    open(link);
  } else {
    kAppLinkLog.warn("esp32 data route: firmware did not ack ENABLE_APPLINK port={}", port);
    record_failure(port, "esp32_applink_arm_failed");
  }
}

bool Esp32RouteState::is_backing_off(const std::string& port) const {
  const std::lock_guard lock(mutex_);
  return failure_ && is_same_port(failure_->port, port) && clock_.now() < failure_->retry_at;
}

bool Esp32RouteState::accepts_firmware(const std::string& port, uint32_t protocol) {
  const std::lock_guard lock(mutex_);
  too_old_.reset();
  if (protocol < kAppLinkProtocol) {
    too_old_ = {port, protocol};
    failure_.reset();
    attempt_ = 0;
  }
  return !too_old_;
}

void Esp32RouteState::open(const std::shared_ptr<SerialLink>& link) {
  kAppLinkLog.info("esp32 data route open port={}", link->port_name());
  const uint64_t generation = generation_ + 1;
  const std::shared_ptr<AppLinkTransport> transport = make_serial_app_link_transport(link);
  const auto sender = std::make_shared<AppLinkSender>(transport, CursorRoute::esp32_usb,
                                                      kMaxPayload, links_.diagnostics());
  auto pump = std::make_unique<RoutePump>(
      transport, sender, listener_ ? listener_->on_route_opened(generation, sender) : nullptr,
      clock_);
  {
    // Before the pump starts: its first message may be the handshake that resets the failures.
    const std::lock_guard lock(mutex_);
    route_ = std::make_unique<OpenRoute>(OpenRoute{link, generation, std::move(pump)});
    generation_ = generation;
    failure_.reset();
  }
  Result<Thread> thread =
      Thread::start("murel-esp32-link", [&running = *route_->pump] { running.run(); });
  if (thread) {
    route_->thread = std::move(*thread);
  } else {
    // The next pass finds the route dead.
    kAppLinkLog.warn("spawn esp32 data route reader failed: {}", thread.error());
    route_->pump->finish();
  }
}

void Esp32RouteState::end_route() {
  std::unique_lock lock(mutex_);
  const std::unique_ptr<OpenRoute> route = std::move(route_);
  // The pump may need the lock in order to end.
  lock.unlock();
}

void Esp32RouteState::record_failure(const std::string& port, std::string_view code) {
  const std::lock_guard lock(mutex_);
  attempt_ = saturating_add(attempt_, 1);
  const Duration delay = esp32_route_retry_delay(port, attempt_);
  failure_ = {port, std::string(code), clock_.now() + delay, unix_millis_after(delay)};
}

void Esp32RouteState::clear_backoff() {
  const std::lock_guard lock(mutex_);
  if (failure_) {
    failure_->retry_at = clock_.now();
    failure_->retry_at_unix_ms = unix_millis_after(0s);
  }
}

void Esp32RouteState::reset_failures(uint64_t generation) {
  const std::lock_guard lock(mutex_);
  if (route_ && route_->generation == generation) {
    attempt_ = 0;
    failure_.reset();
  }
}

Esp32Route Esp32RouteState::status() const {
  const std::lock_guard lock(mutex_);
  Esp32Route status{.open = route_ != nullptr, .generation = generation_, .attempt = attempt_};
  if (route_) {
    status.port = route_->link->port_name();
    status.fw_proto = route_->link->status().protocol();
    status.peer_absent = route_->pump->peer_absent();
    return status;
  }
  if (failure_) {
    status.next_retry_at = failure_->retry_at_unix_ms;
    status.port = failure_->port;
    status.error = failure_->code;
  }
  if (too_old_) {
    status.port = too_old_->port;
    status.firmware_too_old = true;
    status.fw_proto = too_old_->protocol;
  }
  return status;
}

}  // namespace murel
