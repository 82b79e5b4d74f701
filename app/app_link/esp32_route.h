// The data route: the phone link's way through the bridge board. The device watcher drives it with
// a pass every two seconds; any thread may use the rest.
//
//   closed --a live link, new enough firmware, armed--> open
//   closed --arming fails--> closed, with a growing delay before the next try
//   open   --the bridge has restarted--> open, armed again
//   open   --no port, another port, or close()--> closed
//   open   --the link or the pump has died--> closed, with that delay
#pragma once

#include "app/app_link/route_pump.h"

namespace murel {

struct Esp32Route {
  bool open = false;
  uint64_t generation = 0;
  uint32_t attempt = 0;
  // Unix milliseconds.
  std::optional<uint64_t> next_retry_at{};
  std::optional<std::string> port{};
  bool firmware_too_old = false;
  std::optional<uint32_t> fw_proto{};
  bool peer_absent = false;
  std::optional<std::string> error{};

  void describe(Fields& fields);
};

// After the given failure in a row, counted from 1.
Duration esp32_route_retry_delay(std::string_view port, uint32_t attempt);

class Esp32RouteState {
 public:
  explicit Esp32RouteState(SerialLinkState& links, Clock& clock = real_clock())
      : links_(links), clock_(clock) {}
  ~Esp32RouteState() { close(); }

  // Before the first pass. Close the route before the listener goes.
  void set_listener(RouteListener& listener) { listener_ = &listener; }

  // These two wait: for the bridge's answer, and for the pump's end.
  void run(const std::optional<std::string>& port);
  void close();

  // Lets the next pass try at once.
  void clear_backoff();
  // For when a phone has been admitted over that opening.
  void reset_failures(uint64_t generation);
  Esp32Route status() const;

 private:
  struct OpenRoute {
    std::shared_ptr<SerialLink> link;
    uint64_t generation;
    std::unique_ptr<RoutePump> pump;
    Thread thread{};
  };
  struct RouteFailure {
    std::string port;
    std::string code;
    Instant retry_at;
    uint64_t retry_at_unix_ms;
  };
  struct FirmwareTooOld {
    std::string port;
    uint32_t protocol;
  };

  void try_to_open(const std::string& port);
  bool is_backing_off(const std::string& port) const;
  bool accepts_firmware(const std::string& port, uint32_t protocol);
  void open(const std::shared_ptr<SerialLink>& link);
  void end_route();
  void record_failure(const std::string& port, std::string_view code);

  SerialLinkState& links_;
  Clock& clock_;
  RouteListener* listener_ = nullptr;

  // Held through a pass or a close; route_ changes only under both locks.
  std::mutex transition_mutex_;
  mutable std::mutex mutex_;
  std::unique_ptr<OpenRoute> route_;
  std::optional<RouteFailure> failure_;
  std::optional<FirmwareTooOld> too_old_;
  uint64_t generation_ = 0;
  uint32_t attempt_ = 0;
};

}  // namespace murel
