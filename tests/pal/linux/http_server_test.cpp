#include "pal/http_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/text.h"
#include "tests/support/basics/basics.h"
#include "tests/support/basics/linux/resource_limit.h"

namespace murel::test {
namespace {

// A client on a plain socket, which needs no descriptor beyond its own once it exists.
class RawClient {
 public:
  RawClient() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const timeval patience{.tv_sec = whole_seconds(kPatience), .tv_usec = 0};
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  ~RawClient() { ::close(socket_); }

  int descriptor() const { return socket_; }

  bool ask(uint16_t port) {
    sockaddr_in server{.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {}};
    inet_pton(AF_INET, kLoopbackAddress, &server.sin_addr);
    constexpr std::string_view kRequest = "GET /favicon.ico HTTP/1.1\r\n\r\n";
    return ::connect(socket_, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0 &&
           ::send(socket_, kRequest.data(), kRequest.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(kRequest.size());
  }

  // The status line, or what came before the connection ended or the wait ran out.
  std::string status_line() {
    std::string answer;
    std::array<char, 256> piece{};
    while (!contains(answer, "\r\n")) {
      const ssize_t size = ::recv(socket_, piece.data(), piece.size(), 0);
      if (size <= 0) {
        break;
      }
      answer.append(piece.data(), static_cast<size_t>(size));
    }
    return answer.substr(0, answer.find("\r\n"));
  }

  void shut_down_sending() { ::shutdown(socket_, SHUT_WR); }

 private:
  static time_t whole_seconds(Duration duration) {
    return std::chrono::duration_cast<std::chrono::seconds>(duration).count();
  }

  int socket_;
};

TEST(HttpServer, GoesOnServingOnceAnAcceptHasFailed) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "UBSan checks the type of a thrown error through a pipe, which needs descriptors";
#endif
  const std::unique_ptr<HttpServer> server = must(HttpServer::bind({kLoopbackAddress, 0}));
  must(
      server->start("test-http", [](const HttpRequestHead&) { return HttpAnswer{.status = 204}; }));
  const uint16_t port = server->port().value();

  // Answered, it holds one of the server's descriptors until it stops sending.
  RawClient first;
  ASSERT_TRUE(first.ask(port));
  ASSERT_EQ(first.status_line(), "HTTP/1.1 204 No Content");

  RawClient second;
  {
    // Every descriptor below the lowest free one is in use, so none can be opened.
    const int lowest_free = ::dup(second.descriptor());
    ::close(lowest_free);
    const auto none_left = limit(RLIMIT_NOFILE, lowest_free);
    ASSERT_TRUE(second.ask(port));
    // The server meets the second connection, and fails to accept it, before it sees the first
    // one end and frees its descriptor.
    first.shut_down_sending();
    EXPECT_EQ(second.status_line(), "HTTP/1.1 204 No Content");
  }
  EXPECT_EQ(server->port(), port);
}

}  // namespace
}  // namespace murel::test
