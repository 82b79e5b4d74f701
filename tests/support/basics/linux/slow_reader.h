// A reader on the LAN who asks a server for an answer and then takes it slowly. Unless it is to
// keep the system's buffers, it asks for small segments and offers a small window, so that each
// piece it reads makes room at the server at once. With the system's, the server sees the reader's
// progress only as a whole window opens, as with a phone whose browser reads slowly. One thread at
// a time.
#pragma once

#include <string>

#include "pal/socket.h"

namespace murel::test {

class SlowReader {
 public:
  enum class Buffers { small, systems };

  // Connected, with the request sent.
  static SlowReader ask(const Endpoint& server, std::string_view request,
                        Buffers buffers = Buffers::small);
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
