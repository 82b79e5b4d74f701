// A stranger on the LAN who asks a server for an answer and then takes it slowly. It asks for small
// segments and offers a small window, so that each piece it reads makes room at the server at once,
// as on a real LAN: on loopback, segments of 64 KiB would otherwise keep the server waiting for
// minutes. One thread at a time.
#pragma once

#include <string>

#include "pal/socket.h"

namespace murel::test {

class SlowReader {
 public:
  // Connected, with the request sent.
  static SlowReader ask(const Endpoint& server, std::string_view request);
  SlowReader(SlowReader&& other) noexcept : socket_(std::exchange(other.socket_, -1)) {}
  SlowReader& operator=(SlowReader&&) = delete;
  ~SlowReader();

  // At least one byte and at most `max_size`; the end of the answer is the error `closed`.
  NetResult<std::string> read_some(size_t max_size, Instant deadline);

 private:
  explicit SlowReader(int socket) : socket_(socket) {}

  int socket_;
};

}  // namespace murel::test
