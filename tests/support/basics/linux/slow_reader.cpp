#include "tests/support/basics/linux/slow_reader.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace murel::test {
namespace {

constexpr int kSegmentSize = 536;
constexpr int kWindow = 4096;

}  // namespace

SlowReader SlowReader::ask(const Endpoint& server, std::string_view request, Buffers buffers) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  SlowReader reader(socket);
  if (buffers == Buffers::small) {
    // Both only count when set before the connection is made.
    ::setsockopt(socket, IPPROTO_TCP, TCP_MAXSEG, &kSegmentSize, sizeof kSegmentSize);
    ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &kWindow, sizeof kWindow);
  }
  sockaddr_in peer{.sin_family = AF_INET, .sin_port = htons(server.port), .sin_addr = {}};
  ::inet_pton(AF_INET, server.address.c_str(), &peer.sin_addr);
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0 ||
      ::send(socket, request.data(), request.size(), MSG_NOSIGNAL) !=
          static_cast<ssize_t>(request.size())) {
    throw std::runtime_error("a slow reader could not ask " + server.text());
  }
  return reader;
}

SlowReader::~SlowReader() {
  if (socket_ >= 0) {
    ::close(socket_);
  }
}

NetResult<std::string> SlowReader::read_some(size_t max_size, Instant deadline) {
  pollfd readable{.fd = socket_, .events = POLLIN, .revents = 0};
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_now());
  if (::poll(&readable, 1, static_cast<int>(std::max<int64_t>(wait.count(), 0))) <= 0) {
    return fail(NetError{NetError::Kind::timed_out, "nothing came"});
  }
  std::string bytes(max_size, '\0');
  const ssize_t size = ::recv(socket_, bytes.data(), bytes.size(), 0);
  if (size <= 0) {
    return fail(NetError{NetError::Kind::closed, "the server ended the answer"});
  }
  bytes.resize(static_cast<size_t>(size));
  return bytes;
}

}  // namespace murel::test
