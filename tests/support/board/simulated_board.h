// The bridge board's firmware, written from its wire format: it answers the text commands, keeps
// the HID reports that it is sent, and passes app-link frames to and from a phone. Any thread may
// use it. BridgeBoard puts one on a pseudo-terminal, MemoryLine behind a SerialPort.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "base/bytes.h"
#include "tests/support/basics/basics.h"

namespace murel::test {

struct BoardTouch {
  bool down = false;
  uint8_t id = 0;
  uint32_t x = 0;
  uint32_t y = 0;
  uint8_t count = 0;

  // The eleven bytes of its report.
  Bytes report() const;
  static BoardTouch from_report(ByteView report);
  bool operator==(const BoardTouch&) const = default;
};
std::ostream& operator<<(std::ostream& stream, const BoardTouch& touch);

struct BoardReport {
  uint8_t kind = 0;  // 1 keyboard, 2 mouse, 3 touch, 5 pen
  Bytes bytes{};
  bool operator==(const BoardReport&) const = default;
};
std::ostream& operator<<(std::ostream& stream, const BoardReport& report);

struct BoardFrame {
  uint8_t type = 0;
  uint8_t flags = 0;
  Bytes payload{};
  // Whether it came in the fast path's envelope.
  bool fast = false;

  Bytes encoded() const;
};

struct Firmware {
  std::string mac = "a1b2c3d4e5f6";
  std::string manufacturer = "Ravlo";
  std::string product = "Murel";
  std::string version = "1.4.0";
  uint32_t protocol = 4;
  bool hid_ready = true;
  // Answers that take the place of the usual ones, by how the command begins; "" is silence.
  std::map<std::string, std::string> answers{};
};

// The phone on the board's other side. Called on the board's thread, in the order of the wire and
// with no lock held, so it may send. Frames and texts pass only while the app link is armed.
struct BoardPhone {
  std::function<void(const BoardFrame&)> on_frame{};
  // The text frames again, joined into whole messages.
  std::function<void(const std::string&)> on_text{};
  std::function<void(const BoardTouch&)> on_touch{};
};

class SimulatedBoard {
 public:
  using Uplink = std::function<void(ByteView)>;

  explicit SimulatedBoard(Uplink uplink, Firmware firmware = {})
      : uplink_(std::move(uplink)), firmware_(std::move(firmware)) {}

  // What the PC has written, in pieces of any size. One thread at a time.
  void receive(ByteView bytes);

  // Once this returns the previous phone is not called any more; {} takes the phone away.
  void attach_phone(BoardPhone phone);
  void set_firmware(Firmware firmware);
  // Forgets the arming and what it had of a frame, and announces itself, as after a reset.
  void restart();

  // To the PC.
  void send_bytes(ByteView bytes);
  void send_line(std::string_view line);
  void send_frame(uint8_t type, ByteView payload, uint8_t flags = 0);
  // In as many text frames as it needs.
  void send_text(std::string_view text);

  // All so far, in order.
  Bytes wire() const;
  std::vector<std::string> commands() const;
  std::vector<BoardReport> reports() const;
  std::vector<BoardTouch> touches() const;
  std::vector<BoardFrame> frames() const;
  std::vector<std::string> texts() const;
  // By contact id.
  std::map<uint8_t, BoardTouch> fingers_down() const;
  bool armed() const;

  // Wait until so many have come, and answer all; they throw when too few do.
  std::vector<BoardReport> await_reports(size_t count) const;
  std::vector<BoardTouch> await_touches(size_t count) const;

 private:
  size_t take_next(ByteView bytes);
  void take_command(const std::string& command);
  std::string answer_to(const std::string& command);
  std::string identity() const;
  void take_report(const BoardReport& report);
  void take_frame(ByteView encoded, bool fast);
  std::optional<std::string> join_text(const BoardFrame& part);

  template <class T>
  T copy_of(const T& member) const {
    const std::lock_guard lock(mutex_);
    return member;
  }

  const Uplink uplink_;
  std::mutex uplink_mutex_;
  uint16_t next_message_id_ = 0;

  // Held while bytes are taken in, and so while the phone is called.
  std::mutex receive_mutex_;
  BoardPhone phone_;
  Bytes unread_;
  std::string partial_text_;
  Bytes expected_part_;

  mutable std::mutex mutex_;
  Firmware firmware_;
  bool armed_ = false;
  Bytes wire_;
  std::vector<std::string> commands_;
  std::vector<BoardReport> reports_;
  std::vector<BoardTouch> touches_;
  std::vector<BoardFrame> frames_;
  std::vector<std::string> texts_;
};

}  // namespace murel::test
