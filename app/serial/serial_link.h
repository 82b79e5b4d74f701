// The one link to the bridge board, shared by the HID session, the data route, the bridge's
// commands and the flasher. Any thread may use it.
//
//   running --reads keep failing, or a write fails--> dead (replaced by the next open)
//   running --suspend_for_flash--> suspended --resume--> running
//   any     --close--> closed
#pragma once

#include <functional>

#include "app/serial/bridge_status.h"
#include "app/serial/serial_writer.h"

namespace murel {

// What every link of one application shares.
struct SerialEnvironment {
  using PortOpener =
      std::function<OsResult<std::unique_ptr<SerialPort>>(const std::string&, uint32_t baud_rate)>;

  SerialDiagnostics& diagnostics;
  PortOpener open_port = com_port_open;
  SerialSwitches switches{};
  OwedWrites owed{};
};

// How the writer may treat a cursor frame that travels on the fast path.
struct CursorFrameOptions {
  // A position that a newer one makes worthless, as against an edge such as "hide".
  bool replaceable = false;
  // When its sample was taken, by micros_since_origin.
  std::optional<uint64_t> stamp_us{};
};

class SerialLink {
 public:
  // The error is "serial_open_failed", with ": permission_denied" where this user lacks the right
  // to the port; the cause goes to the log.
  [[nodiscard]] static Result<std::shared_ptr<SerialLink>> start(const std::string& port_name,
                                                                 SerialEnvironment& environment);
  ~SerialLink() { close(); }

  void close();
  // Returns with the port closed, so that another program can open it.
  void suspend_for_flash();
  // Changes nothing on a link that holds its port. A link that was closed meanwhile stays so.
  [[nodiscard]] Result<> resume();

  const std::string& port_name() const { return port_name_; }
  bool alive() const { return status_.reading() && !writer_.stopped(); }
  bool port_released() const { return port_released_; }
  BridgeStatus& status() { return status_; }
  SerialWriter& writer() { return writer_; }

  // Returns once the report is queued; an error may be that of an earlier write.
  [[nodiscard]] SerialResult<> send_report(uint8_t kind, ByteView report);
  // One encoded frame. Waits for the write, except with a cursor frame where the firmware has the
  // fast path.
  [[nodiscard]] SerialResult<> send_applink(ByteView frame, const CursorFrameOptions& cursor = {});
  // Waits for the write, not for an answer: answers come through status().subscribe().
  [[nodiscard]] SerialResult<> request_line(std::string_view text);

 private:
  SerialLink(const std::string& port_name, SerialEnvironment& environment);
  Result<> take_port();
  void release_port();

  const std::string port_name_;
  SerialEnvironment& environment_;
  BridgeStatus status_;
  SerialWriter writer_;
  std::atomic<bool> port_released_ = true;

  // Held while the port is opened or closed.
  std::mutex lifecycle_mutex_;
  bool closed_ = false;
  Thread reader_;
};

// The slot of the current link. Any thread may use it; only open waits.
class SerialLinkState {
 public:
  explicit SerialLinkState(SerialDiagnostics& diagnostics,
                           SerialEnvironment::PortOpener open_port = com_port_open)
      : environment_{diagnostics, std::move(open_port)} {}
  ~SerialLinkState();

  // The current link when it is on that port and alive; else a new one in its place. A port
  // reserved for a flash is refused with "serial_open_failed".
  [[nodiscard]] Result<std::shared_ptr<SerialLink>> open(const std::string& port_name);
  // While the flashing tool holds the port, no open may take it, also one that looked for a flash
  // before this one began. Returns once any open in progress is over. One flash at a time. What
  // earlier links owed the port is forgotten.
  void reserve_for_flash(const std::string& port_name);
  void end_flash_reservation();
  // Both are null when there is none; the second also when it is not alive.
  std::shared_ptr<SerialLink> current() const;
  std::shared_ptr<SerialLink> for_port(std::string_view port_name) const;

  void set_load_clamp(bool enabled);
  void set_write_window_log(bool enabled) { environment_.switches.write_window_log = enabled; }
  bool load_clamp_enabled() const { return environment_.switches.load_clamp; }
  SerialDiagnostics& diagnostics() const { return environment_.diagnostics; }

 private:
  std::shared_ptr<SerialLink> replace(std::shared_ptr<SerialLink> link);

  SerialEnvironment environment_;
  std::mutex opening_mutex_;
  // Under opening_mutex_.
  std::optional<std::string> reserved_port_;
  mutable std::mutex slot_mutex_;
  std::shared_ptr<SerialLink> current_;
};

}  // namespace murel
