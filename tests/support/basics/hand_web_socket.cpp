#include "tests/support/basics/hand_web_socket.h"

#include "tests/support/basics/basics.h"

namespace murel::test {

HandWebSocket HandWebSocket::connect(const Endpoint& server, std::string_view path,
                                     std::string_view headers, std::string_view behind) {
  HandWebSocket client = request(server, path, headers, behind);
  client.await_answer();
  return client;
}

HandWebSocket HandWebSocket::request(const Endpoint& server, std::string_view path,
                                     std::string_view headers, std::string_view behind) {
  HandWebSocket client(must(TcpStream::connect(server, patience())));
  must(client.stream_.write(fmt::format("GET {} HTTP/1.1\r\n"
                                        "Host: {}\r\n"
                                        "Upgrade: websocket\r\n"
                                        "Connection: Upgrade\r\n"
                                        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                        "Sec-WebSocket-Version: 13\r\n{}\r\n{}",
                                        path, server.text(), headers, behind),
                            patience()));
  return client;
}

void HandWebSocket::await_answer() {
  size_t end = std::string::npos;
  while ((end = received_.find("\r\n\r\n")) == std::string::npos) {
    received_ += must(stream_.read_some(4096, patience()));
  }
  if (!received_.starts_with("HTTP/1.1 101 ")) {
    throw std::runtime_error("no upgrade: " + received_.substr(0, end));
  }
  answer_ = received_.substr(0, end);
  received_.erase(0, end + 4);
}

std::string HandWebSocket::frame(Opcode opcode, std::string_view payload, Framing framing) {
  std::string frame{
      static_cast<char>(0x80 | (framing.rsv1 ? 0x40 : 0) | static_cast<uint8_t>(opcode))};
  const auto mask_bit = static_cast<uint8_t>(framing.masked ? 0x80 : 0);
  if (payload.size() < 126) {
    frame += static_cast<char>(mask_bit | payload.size());
  } else if (payload.size() <= 0xFFFF) {
    frame += static_cast<char>(mask_bit | 126);
    frame += static_cast<char>(payload.size() >> 8);
    frame += static_cast<char>(payload.size() & 0xFF);
  } else {
    throw std::invalid_argument("no frames of 64 KiB or more");
  }
  if (!framing.masked) {
    return frame.append(payload);
  }
  constexpr std::array<uint8_t, 4> kMask{0x12, 0x34, 0x56, 0x78};
  frame.append(kMask.begin(), kMask.end());
  for (size_t i = 0; i < payload.size(); ++i) {
    frame += static_cast<char>(static_cast<uint8_t>(payload[i]) ^ kMask[i % kMask.size()]);
  }
  return frame;
}

void HandWebSocket::send(Opcode opcode, std::string_view payload, Framing framing) {
  must(stream_.write(frame(opcode, payload, framing), patience()));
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
  std::vector<Frame> frames = take_frames(received_);
  if (!received_.empty()) {
    throw std::runtime_error("a partial frame at the end");
  }
  return frames;
}

std::vector<HandWebSocket::Frame> HandWebSocket::read_arrived() {
  while (NetResult<std::string> more = stream_.read_some(1 << 16, steady_now())) {
    received_ += *more;
  }
  return take_frames(received_);
}

void HandWebSocket::reset(HandWebSocket client) {
  client.send(Opcode::ping, "");
  // One byte of the pong's two: the other, unread at the close, makes the system reset.
  must(client.stream_.read_some(1, patience()));
}

// A server's frames are not masked.
std::vector<HandWebSocket::Frame> HandWebSocket::take_frames(std::string& bytes) {
  std::vector<Frame> frames;
  std::string_view rest = bytes;
  while (rest.size() >= 2) {
    const auto opcode = static_cast<Opcode>(static_cast<uint8_t>(rest[0]) & 0x0F);
    size_t length = static_cast<uint8_t>(rest[1]) & 0x7F;
    size_t header = 2;
    if (length >= 126) {
      const size_t digits = length == 126 ? 2 : 8;
      if (rest.size() < 2 + digits) {
        break;
      }
      length = 0;
      for (size_t i = 0; i < digits; ++i) {
        length = length << 8 | static_cast<uint8_t>(rest[2 + i]);
      }
      header += digits;
    }
    if (rest.size() < header + length) {
      break;
    }
    frames.push_back({opcode, std::string(rest.substr(header, length))});
    rest.remove_prefix(header + length);
  }
  bytes.erase(0, bytes.size() - rest.size());
  return frames;
}

}  // namespace murel::test
