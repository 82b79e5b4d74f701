// Sends the engine's latest cursor position to the phone at a steady rate, from the thread
// "murel-cursor-tick". Positions are never queued. Any thread may call; only push_position and
// effective_hz are sure not to wait for the bridge.
#pragma once

#include <atomic>

#include "app/cursor_link/phone_link.h"
#include "app/serial/serial_diag.h"
#include "base/task_pool.h"

namespace murel {

// Notes a change of rate in the running diagnostic recording, and answers that recording's run id.
// There is no previous rate the first time.
using GearChangeHook =
    std::function<std::optional<std::string>(std::optional<uint32_t> from_hz, uint32_t to_hz)>;

class CursorStream {
 public:
  CursorStream(PhoneLink& link, SerialDiagnostics& diagnostics,
               const GearChangeHook& note_gear_change);

  // Takes no lock.
  void push_position(double x_percent, double y_percent);

  // A rate that is not 60, 90 or 125 gives the route's default.
  void configure(uint32_t lan_hz, uint32_t bridge_hz);
  uint32_t effective_hz() const;

  void start(uint32_t lan_hz, uint32_t bridge_hz);
  void stop_and_hide();
  void tap_flash();
  void send_single(CursorPosition position, CursorLook look);
  // Hides the cursor on the route that is left, and takes the link offline.
  void on_route_change(CursorRoute route, uint64_t generation);

  // Asks the phone to "reset" or to "report" its measurement of the packets' arrival.
  [[nodiscard]] Result<> request_diagnostics(std::string_view command,
                                             std::optional<std::string_view> argument);
  void handle_arrival_report(const PhoneLine& line);

  // For the application's exit: ends the threads and sends nothing.
  void shut_down();

 private:
  static constexpr uint32_t kDefaultLanHz = 125;
  static constexpr uint32_t kDefaultBridgeHz = 60;

  struct HideBurst {
    LineSource target;
    std::vector<CursorPacketBytes> packets;
  };

  void apply_rates(uint32_t lan_hz, uint32_t bridge_hz, std::string_view reason);
  void tick_loop(CursorPosition last_sent);
  bool send_position(CursorPosition position, CursorLook look, CursorPacketRole role,
                     uint64_t sample_us = micros_since_origin());
  bool send_packet(const LineSource& target, const CursorPacketBytes& packet, CursorPacketRole role,
                   uint64_t sample_us);
  static std::optional<HideBurst> prepare_hide(const PhoneLink::LockedRecord& record);
  void send_hide(const HideBurst& burst);

  PhoneLink& link_;
  SerialDiagnostics& diagnostics_;
  const GearChangeHook& note_gear_change_;

  // One word, so that nobody sees the x of one position with the y of another.
  std::atomic<uint32_t> latest_;
  std::atomic<uint64_t> latest_us_ = 0;
  std::atomic<uint32_t> lan_hz_ = kDefaultLanHz;
  std::atomic<uint32_t> bridge_hz_ = kDefaultBridgeHz;
  std::atomic<bool> rates_configured_ = false;

  TaskPool hider_{"murel-cursor-hide", 1};
  // Guards the two below, and keeps show, flash and hide in the order in which they were asked for.
  std::mutex control_mutex_;
  bool running_ = false;
  Thread ticker_;
};

}  // namespace murel
