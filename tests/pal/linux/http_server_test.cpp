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
  // From `local`, any address of loopback.
  explicit RawClient(const char* local = kLoopbackAddress)
      : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const timeval patience{.tv_sec = whole_seconds(kPatience), .tv_usec = 0};
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    sockaddr_in from{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {}};
    inet_pton(AF_INET, local, &from.sin_addr);
    ::bind(socket_, reinterpret_cast<const sockaddr*>(&from), sizeof from);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  ~RawClient() { ::close(socket_); }

  int descriptor() const { return socket_; }

  bool ask(uint16_t port, std::string_view request = "GET /favicon.ico HTTP/1.1\r\n\r\n") {
    sockaddr_in server{.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {}};
    inet_pton(AF_INET, kLoopbackAddress, &server.sin_addr);
    return ::connect(socket_, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0 &&
           send(request);
  }

  bool send(std::string_view bytes) {
    return ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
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

TEST(HttpServer, NoAddressHoldsMoreThanItsShareAndOnlyIdleConnectionsGiveWay) {
  const std::unique_ptr<HttpServer> server = must(HttpServer::bind({kLoopbackAddress, 0}));
  std::atomic<int> heads = 0;
  std::mutex mutex;
  std::vector<std::pair<HttpTurnedAway, std::string>> turned_away;
  must(server->start(
      "test-http",
      [&](const HttpRequestHead& request) -> std::variant<HttpAnswer, HttpUpload> {
        ++heads;
        if (request.method == "POST") {
          return HttpUpload{16, [](const auto&) { return HttpAnswer{.status = 200}; }};
        }
        return HttpAnswer{.status = 204};
      },
      {.connections = 3, .connections_per_address = 2},
      [&](HttpTurnedAway why, const std::string& address) {
        const std::lock_guard lock(mutex);
        turned_away.emplace_back(why, address);
      }));
  const uint16_t port = server->port().value();
  constexpr std::string_view kUpload = "POST /up HTTP/1.1\r\nContent-Length: 4\r\n\r\n";

  // Two uploads from one address are at work: a third from there is refused.
  RawClient first_upload;
  RawClient second_upload;
  ASSERT_TRUE(first_upload.ask(port, kUpload) && second_upload.ask(port, kUpload));
  ASSERT_TRUE(eventually([&] { return heads == 2; }));
  RawClient third;
  ASSERT_TRUE(third.ask(port));
  EXPECT_EQ(third.status_line(), "");

  // Another address comes in, and when the server is full, one that only sits there gives way.
  RawClient silent("127.0.0.2");
  ASSERT_TRUE(silent.ask(port, ""));
  RawClient newcomer("127.0.0.3");
  ASSERT_TRUE(newcomer.ask(port));
  EXPECT_EQ(newcomer.status_line(), "HTTP/1.1 204 No Content");
  EXPECT_EQ(silent.status_line(), "");

  ASSERT_TRUE(first_upload.send("body") && second_upload.send("body"));
  EXPECT_EQ(first_upload.status_line(), "HTTP/1.1 200 OK");
  EXPECT_EQ(second_upload.status_line(), "HTTP/1.1 200 OK");
  const std::lock_guard lock(mutex);
  EXPECT_EQ(turned_away, (std::vector<std::pair<HttpTurnedAway, std::string>>{
                             {HttpTurnedAway::address_full, "127.0.0.1"}}));
}

}  // namespace
}  // namespace murel::test
