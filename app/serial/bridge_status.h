// What the bridge has said on one link. The link's reader feeds it; any thread may read it.
#pragma once

#include <atomic>
#include <memory>

#include "app/serial/bridge_line.h"
#include "app/serial/firmware_load.h"
#include "app/serial/serial_switches.h"
#include "base/bytes.h"
#include "base/queue.h"

namespace murel {

// The protocol version from which the firmware has each ability.
inline constexpr uint32_t kNamingProtocol = 2;
inline constexpr uint32_t kAppLinkProtocol = 3;
inline constexpr uint32_t kFastCursorProtocol = 4;
inline constexpr uint32_t kExpectedProtocol = 4;

enum class HidReadiness { not_ready, ready, unreported };

struct BridgeIdentity {
  std::optional<std::string> board_id{};
  std::optional<BridgeName> name{};
  std::optional<std::string> firmware_version{};
  std::optional<uint32_t> protocol{};
  HidReadiness hid_readiness = HidReadiness::unreported;
  // Which of the link's handshakes this is; 0 before the first.
  uint64_t handshake_sequence = 0;
};

// Receives every line from its making on, until its owner lets go or the link closes.
class LineSubscription {
 public:
  // None at the deadline, once the link has closed, or when the thread is asked to stop.
  std::optional<BridgeLine> next(Instant deadline);
  bool ended() const { return lines_->is_closed(); }

 private:
  friend class BridgeStatus;
  std::shared_ptr<Queue<BridgeLine>> lines_ = std::make_shared<Queue<BridgeLine>>();
};

class BridgeStatus {
 public:
  BridgeStatus(std::string port_name, const SerialSwitches& switches);

  // For the reader and its owner.
  void handle_line(std::string_view text);
  void handle_frame(Bytes frame);
  // Forgets who was at the other end: after flashing it is different firmware.
  void begin_reading();
  void end_reading();
  void end_subscriptions();
  void disarm() { app_link_armed_ = false; }

  bool reading() const { return reading_; }
  bool app_link_armed() const { return app_link_armed_; }
  BridgeIdentity identity() const;
  // What the board has said of itself since its last handshake, which has no protocol yet.
  BridgeIdentity unconfirmed_identity() const;
  std::optional<uint32_t> protocol() const;
  uint64_t handshake_count() const;
  std::optional<FirmwareLoad> firmware_load() const;

  bool load_clamped() const;
  uint32_t touch_move_hz() const { return load_clamped() ? kTouchMoveClampedHz : kTouchMoveBaseHz; }
  void reset_touch_rate();
  void release_clamp();

  LineSubscription subscribe();
  // None after the time-out, when the reader ends, or when the thread is asked to stop.
  std::optional<Bytes> next_uplink_frame(Duration timeout);

 private:
  void apply(const BridgeLine& line);
  void commit_handshake(uint32_t protocol);

  const std::string port_name_;
  const SerialSwitches& switches_;
  LogRate log_rate_;
  LogRate clamp_log_rate_;
  std::atomic<bool> reading_ = false;
  std::atomic<bool> app_link_armed_ = false;

  mutable std::mutex mutex_;
  BridgeIdentity identity_;
  // The MAC, NAME and VER lines describe the next handshake.
  BridgeIdentity pending_;
  uint64_t handshake_count_ = 0;
  std::optional<FirmwareLoad> load_;
  Instant load_received_at_;
  TouchMoveClamp clamp_;
  std::vector<std::weak_ptr<Queue<BridgeLine>>> subscribers_;
  Ring<Bytes> uplink_frames_;
  std::condition_variable_any uplink_changed_;
};

}  // namespace murel
