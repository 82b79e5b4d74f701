// A WebSocket client that writes its frames by hand, so that it can behave as a library would not:
// send a close frame and then keep its TCP connection open. One thread at a time.
#pragma once

#include <vector>

#include "pal/socket.h"

namespace murel::test {

// What a client must do with a frame, and what it may get wrong.
struct HandFraming {
  bool masked = true;
  bool rsv1 = false;
};

class HandWebSocket {
 public:
  enum class Opcode : uint8_t { text = 0x1, binary = 0x2, close = 0x8, ping = 0x9, pong = 0xA };
  struct Frame {
    Opcode opcode;
    std::string payload;
  };

  using Framing = HandFraming;

  // Throws when the server does not upgrade the connection. `headers` are further lines of the
  // request, each ending in CR LF; `behind` goes in the same write, after the request.
  static HandWebSocket connect(const Endpoint& server, std::string_view path,
                               std::string_view headers = "", std::string_view behind = "");
  // The same in two steps: the request, and the answer, which throws as above.
  static HandWebSocket request(const Endpoint& server, std::string_view path,
                               std::string_view headers = "", std::string_view behind = "");
  void await_answer();

  // The server's answer to the handshake: its status line and headers.
  const std::string& answer() const { return answer_; }

  // One final frame.
  static std::string frame(Opcode opcode, std::string_view payload, Framing framing = {});
  void send(Opcode opcode, std::string_view payload, Framing framing = {});
  // Frames, or any other bytes.
  NetResult<> write(std::string_view bytes, Instant deadline) {
    return stream_.write(bytes, deadline);
  }
  // The frames that the server sent until it ended the connection; timed out when it did not.
  NetResult<std::vector<Frame>> read_until_closed(Instant deadline);
  // The whole frames that have come so far, without waiting.
  std::vector<Frame> read_arrived();
  // Ends the connection with a reset, by leaving what the server sent unread.
  static void reset(HandWebSocket client);

 private:
  explicit HandWebSocket(TcpStream stream) : stream_(std::move(stream)) {}
  // Leaves a partial frame at the end in `bytes`.
  static std::vector<Frame> take_frames(std::string& bytes);

  TcpStream stream_;
  std::string answer_;
  std::string received_;
};

}  // namespace murel::test
