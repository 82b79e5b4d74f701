#include "app/cursor_link/cursor_stream.h"

#include <bit>

#include "base/numbers.h"
#include "pal/precise_timer.h"

namespace murel {
namespace {

// The timer is set early by about as much as it overshoots, and the rest is spun away.
constexpr Duration kSpinTime = 80us;
// A datagram may get lost, and a cursor that stays visible is in the player's way.
constexpr size_t kHidePacketsOverLan = 3;

uint32_t to_word(CursorPosition position) { return std::bit_cast<uint32_t>(position); }
CursorPosition from_word(uint32_t word) { return std::bit_cast<CursorPosition>(word); }

uint32_t supported_rate_or(uint32_t hz, uint32_t fallback) {
  return hz == 60 || hz == 90 || hz == 125 ? hz : fallback;
}

uint64_t age_us(uint64_t sample_us) { return saturating_sub(micros_since_origin(), sample_us); }

}  // namespace

CursorStream::CursorStream(PhoneLink& link, SerialDiagnostics& diagnostics,
                           const GearChangeHook& note_gear_change)
    : link_(link),
      diagnostics_(diagnostics),
      note_gear_change_(note_gear_change),
      latest_(to_word(CursorPosition::from_percent(50, 50))) {}

void CursorStream::push_position(double x_percent, double y_percent) {
  latest_us_ = micros_since_origin();
  latest_ = to_word(CursorPosition::from_percent(x_percent, y_percent));
}

void CursorStream::configure(uint32_t lan_hz, uint32_t bridge_hz) {
  apply_rates(lan_hz, bridge_hz, "configure");
}

uint32_t CursorStream::effective_hz() const {
  const auto record = link_.record();
  const bool over_bridge =
      record->route == CursorRoute::esp32_usb && record->active_path() != nullptr;
  return over_bridge ? bridge_hz_ : lan_hz_;
}

void CursorStream::apply_rates(uint32_t lan_hz, uint32_t bridge_hz, std::string_view reason) {
  const std::optional<uint32_t> before =
      rates_configured_.exchange(true) ? std::optional(effective_hz()) : std::nullopt;
  lan_hz_ = supported_rate_or(lan_hz, kDefaultLanHz);
  bridge_hz_ = supported_rate_or(bridge_hz, kDefaultBridgeHz);
  const uint32_t after = effective_hz();
  kCursorLinkLog.info("cursor rate lan_hz={} esp32_hz={} effective_hz={} reason={}", lan_hz_.load(),
                      bridge_hz_.load(), after, reason);
  if (before == after) {
    return;
  }
  if (const std::optional<std::string> run_id = note_gear_change_(before, after)) {
    if (const Result<> sent = request_diagnostics("reset", *run_id);
        !sent && sent.error() != kNoPeer) {
      kCursorLinkLog.warn("diag arrival gear-change reset failed: {}", sent.error());
    }
  }
}

void CursorStream::start(uint32_t lan_hz, uint32_t bridge_hz) {
  apply_rates(lan_hz, bridge_hz, "stream_start");
  const std::lock_guard lock(control_mutex_);
  ticker_.stop_and_join();
  running_ = true;
  const CursorPosition shown = from_word(latest_);
  diagnostics_.count(Census::edge_show);
  send_position(shown, CursorLook::visible, CursorPacketRole::edge);
  if (auto ticker = Thread::start("murel-cursor-tick", [this, shown] { tick_loop(shown); })) {
    ticker_ = std::move(*ticker);
  }
}

void CursorStream::stop_and_hide() {
  const std::lock_guard lock(control_mutex_);
  // First, so that no tick can follow the hide packets and show the cursor again.
  ticker_.stop_and_join();
  running_ = false;
  const std::optional<HideBurst> burst = prepare_hide(link_.record());
  if (burst) {
    send_hide(*burst);
  }
}

void CursorStream::tap_flash() {
  const std::lock_guard lock(control_mutex_);
  if (running_) {
    send_single(from_word(latest_), CursorLook::flashing);
  }
}

void CursorStream::send_single(CursorPosition position, CursorLook look) {
  const bool flash = look == CursorLook::flashing;
  if (flash) {
    diagnostics_.count(Census::edge_flash);
  }
  send_position(position, look, flash ? CursorPacketRole::edge : CursorPacketRole::stream);
}

void CursorStream::on_route_change(CursorRoute route, uint64_t generation) {
  std::optional<HideBurst> burst;
  std::shared_ptr<BridgeLink> detached;
  {
    const auto record = link_.record();
    if (record->route == route && record->route_generation == generation) {
      return;
    }
    burst = prepare_hide(record);
    record->route = route;
    record->route_generation = generation;
    if (route == CursorRoute::lan) {
      detached = std::move(record->bridge_link);
    }
  }
  if (burst && burst->target.route() == CursorRoute::lan) {
    send_hide(*burst);
  } else if (burst) {
    // The change must not wait for a port that hangs.
    hider_.post([this, burst] { send_hide(*burst); });
  }
  link_.go_offline(SwitchReason::none);
}

Result<> CursorStream::request_diagnostics(std::string_view command,
                                           std::optional<std::string_view> argument) {
  const uint32_t hz = effective_hz();
  const Result<LineSource> target = link_.active_target();
  MUREL_TRY(target);
  return target->send_line(argument ? fmt::format("CDIAGREQ {} {} hz={}", command, *argument, hz)
                                    : fmt::format("CDIAGREQ {} hz={}", command, hz));
}

void CursorStream::handle_arrival_report(const PhoneLine& line) {
  if (link_.source_is_peer(line.source) && !diagnostics_.accept_arrival(line.rest)) {
    link_.log.heard("rx CDIAG malformed from {}", line.source.text());
  }
}

void CursorStream::shut_down() {
  hider_.stop_and_join();
  const std::lock_guard lock(control_mutex_);
  ticker_.stop_and_join();
}

void CursorStream::tick_loop(CursorPosition last_sent) {
  PreciseTimer timer;
  for (Instant deadline = steady_now();;) {
    const uint32_t hz = effective_hz();
    const Duration period = Duration(1s) / hz;
    deadline += period;
    if (!timer.wait_and_spin_until(deadline, kSpinTime)) {
      return;
    }
    const Instant now = steady_now();
    diagnostics_.record_tick_duration(now - deadline);
    diagnostics_.record_tick(micros_since_origin(now), hz);
    diagnostics_.count(Census::ticks);

    const CursorPosition position = from_word(latest_);
    const uint64_t sample_us = latest_us_;
    if (position == last_sent) {
      diagnostics_.count(Census::skipped_unchanged);
      continue;
    }
    diagnostics_.count(Census::generated_by_tick);
    diagnostics_.record_tick_value(age_us(sample_us));
    if (send_position(position, CursorLook::visible, CursorPacketRole::stream, sample_us)) {
      last_sent = position;
    }
    // After a stall the schedule begins anew; catching up would send a burst.
    if (const Instant sent = steady_now(); sent - deadline > period) {
      deadline = sent;
    }
  }
}

bool CursorStream::send_position(CursorPosition position, CursorLook look, CursorPacketRole role,
                                 uint64_t sample_us) {
  diagnostics_.count(Census::generated);
  CursorPacketBytes packet{};
  std::optional<LineSource> target;
  {
    const auto record = link_.record();
    record->last_position = position;
    packet = make_cursor_packet(look, record->cursor_seq++, position);
    target = record->active_target();
  }
  if (!target) {
    diagnostics_.count(Census::skipped_no_route);
    return false;
  }
  return send_packet(*target, packet, role, sample_us);
}

bool CursorStream::send_packet(const LineSource& target, const CursorPacketBytes& packet,
                               CursorPacketRole role, uint64_t sample_us) {
  const bool sent = target.send_cursor_packet(packet, role, sample_us);
  // For the bridge, the serial writer measures this once the packet has really left.
  if (sent && target.route() == CursorRoute::lan) {
    diagnostics_.record_send_value(age_us(sample_us));
  }
  return sent;
}

std::optional<CursorStream::HideBurst> CursorStream::prepare_hide(
    const PhoneLink::LockedRecord& record) {
  const std::optional<LineSource> target = record->active_target();
  if (!target) {
    return std::nullopt;
  }
  std::vector<CursorPacketBytes> packets(target->route() == CursorRoute::lan ? kHidePacketsOverLan
                                                                             : 1);
  for (CursorPacketBytes& packet : packets) {
    packet = make_cursor_packet(CursorLook::hidden, record->cursor_seq++, record->last_position);
  }
  return HideBurst{*target, std::move(packets)};
}

void CursorStream::send_hide(const HideBurst& burst) {
  for (const CursorPacketBytes& packet : burst.packets) {
    diagnostics_.count(Census::generated);
    diagnostics_.count(Census::edge_hide);
    send_packet(burst.target, packet, CursorPacketRole::edge, micros_since_origin());
  }
}

}  // namespace murel
