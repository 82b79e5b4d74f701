// A WebSocket client that writes its frames by hand, so that it can behave as a library would not:
// send a close frame and then keep its TCP connection open. One thread at a time.
#pragma once

#include <vector>

#include "pal/socket.h"

namespace murel::test {

class HandWebSocket {
 public:
  enum class Opcode : uint8_t { text = 0x1, binary = 0x2, close = 0x8, ping = 0x9, pong = 0xA };
  struct Frame {
    Opcode opcode;
    std::string payload;
  };

  // Throws when the server does not upgrade the connection.
  static HandWebSocket connect(const Endpoint& server, std::string_view path);

  // One masked, final frame.
  void send(Opcode opcode, std::string_view payload);
  // The frames that the server sent until it ended the connection; timed out when it did not.
  NetResult<std::vector<Frame>> read_until_closed(Instant deadline);

 private:
  explicit HandWebSocket(TcpStream stream) : stream_(std::move(stream)) {}
  static std::vector<Frame> frames_of(std::string_view bytes);

  TcpStream stream_;
  std::string received_;
};

}  // namespace murel::test
