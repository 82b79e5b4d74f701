#include "tests/support/basics/hand_web_socket.h"

#include "tests/support/basics/basics.h"

namespace murel::test {

HandWebSocket HandWebSocket::connect(const Endpoint& server, std::string_view path) {
  HandWebSocket client(must(TcpStream::connect(server, patience())));
  must(client.stream_.write(fmt::format("GET {} HTTP/1.1\r\n"
                                        "Host: {}\r\n"
                                        "Upgrade: websocket\r\n"
                                        "Connection: Upgrade\r\n"
                                        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                        "Sec-WebSocket-Version: 13\r\n\r\n",
                                        path, server.text()),
                            patience()));
  std::string& received = client.received_;
  size_t end = std::string::npos;
  while ((end = received.find("\r\n\r\n")) == std::string::npos) {
    received += must(client.stream_.read_some(4096, patience()));
  }
  if (!received.starts_with("HTTP/1.1 101 ")) {
    throw std::runtime_error("no upgrade: " + received.substr(0, end));
  }
  received.erase(0, end + 4);
  return client;
}

void HandWebSocket::send(Opcode opcode, std::string_view payload) {
  if (payload.size() > 125) {
    throw std::invalid_argument("only short frames");
  }
  constexpr std::array<uint8_t, 4> kMask{0x12, 0x34, 0x56, 0x78};
  std::string frame{static_cast<char>(0x80 | static_cast<uint8_t>(opcode)),
                    static_cast<char>(0x80 | payload.size())};
  frame.append(kMask.begin(), kMask.end());
  for (size_t i = 0; i < payload.size(); ++i) {
    frame += static_cast<char>(static_cast<uint8_t>(payload[i]) ^ kMask[i % kMask.size()]);
  }
  must(stream_.write(frame, patience()));
}

NetResult<std::vector<HandWebSocket::Frame>> HandWebSocket::read_until_closed(Instant deadline) {
  while (true) {
    NetResult<std::string> more = stream_.read_some(4096, deadline);
    if (!more) {
      if (more.error().kind != NetError::Kind::closed) {
        return fail(more.error());
      }
      break;
    }
    received_ += *more;
  }
  return frames_of(std::exchange(received_, {}));
}

// A server's frames are not masked.
std::vector<HandWebSocket::Frame> HandWebSocket::frames_of(std::string_view bytes) {
  std::vector<Frame> frames;
  while (bytes.size() >= 2) {
    const auto opcode = static_cast<Opcode>(static_cast<uint8_t>(bytes[0]) & 0x0F);
    size_t length = static_cast<uint8_t>(bytes[1]) & 0x7F;
    size_t header = 2;
    if (length >= 126) {
      const size_t digits = length == 126 ? 2 : 8;
      if (bytes.size() < 2 + digits) {
        break;
      }
      length = 0;
      for (size_t i = 0; i < digits; ++i) {
        length = length << 8 | static_cast<uint8_t>(bytes[2 + i]);
      }
      header += digits;
    }
    if (bytes.size() < header + length) {
      break;
    }
    frames.push_back({opcode, std::string(bytes.substr(header, length))});
    bytes.remove_prefix(header + length);
  }
  if (!bytes.empty()) {
    throw std::runtime_error("a partial frame at the end");
  }
  return frames;
}

}  // namespace murel::test
