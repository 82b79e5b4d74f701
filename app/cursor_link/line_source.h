// The two ways to a phone, and the lines that come along them.
#pragma once

#include <memory>
#include <optional>

#include "app/app_link/cursor_route.h"
#include "app/cursor_link/cursor_packet.h"
#include "pal/socket.h"

namespace murel {

// The link's UDP socket. Any thread may send, and none waits more than a moment.
class DatagramSender {
 public:
  virtual ~DatagramSender() = default;

  virtual Result<> send_to(const Endpoint& target, ByteView bytes, WhenFull when_full) = 0;
};

// One attachment of the bridge's app link. Any thread may send, and may wait for the port.
class BridgeLink {
 public:
  virtual ~BridgeLink() = default;

  virtual Result<> send_line(std::string_view line) = 0;
  virtual bool send_cursor_packet(const CursorPacketBytes& packet, CursorPacketRole role,
                                  uint64_t sample_us) = 0;
  virtual void send_blob_ack(uint32_t transfer_id, uint32_t next_index) = 0;
  // A phone has completed its handshake through this attachment.
  virtual void note_admission() = 0;
};

// Where a line came from, and so where a line for that sender goes.
class LineSource {
 public:
  LineSource(DatagramSender& socket, Endpoint address)
      : socket_(&socket), address_(std::move(address)) {}
  explicit LineSource(std::shared_ptr<BridgeLink> bridge) : bridge_(std::move(bridge)) {}

  CursorRoute route() const { return bridge_ ? CursorRoute::esp32_usb : CursorRoute::lan; }
  // Null on the LAN.
  BridgeLink* bridge() const { return bridge_.get(); }
  // Empty for the bridge, behind which there is only ever one phone.
  const Endpoint& address() const { return address_; }
  std::string text() const;

  // On the LAN, only a line that the phone must get and is not sent again waits while the socket's
  // buffer is full.
  [[nodiscard]] Result<> send_line(std::string_view line,
                                   WhenFull when_full = WhenFull::give_up) const;
  // One that cannot go is lost: the next one replaces it.
  bool send_cursor_packet(const CursorPacketBytes& packet, CursorPacketRole role,
                          uint64_t sample_us) const;

 private:
  DatagramSender* socket_ = nullptr;
  Endpoint address_;
  std::shared_ptr<BridgeLink> bridge_;
};

// "TOKEN argument rest".
struct PhoneLine {
  static PhoneLine parse(std::string_view text, const LineSource& source);

  const LineSource& source;
  std::string_view token;
  std::string_view argument;
  std::string_view rest;
};

// Takes from `text` what stands before its first blank, and that blank; everything without one.
std::string_view take_field(std::string_view& text);

}  // namespace murel
