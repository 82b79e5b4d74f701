#include <gtest/gtest.h>

#include "base/thread.h"
#include "pal/web_socket.h"
#include "tests/support/basics/basics.h"

namespace murel::test {
namespace {

using Kind = NetError::Kind;

const Endpoint kAnyPort{kLoopbackAddress, 0};

TEST(Udp, DeliversWholeDatagramsAndKnowsATakenPort) {
  UdpSocket receiver = must(UdpSocket::bind(kAnyPort));
  UdpSocket sender = must(UdpSocket::bind(kAnyPort));
  const Endpoint target{kLoopbackAddress, receiver.port()};
  EXPECT_FALSE(UdpSocket::bind(target));
  EXPECT_EQ(error_of(receiver.receive(deadline_after(1ms))).kind, Kind::timed_out);

  must(sender.send_to(target, Bytes(20'000, 7), WhenFull::give_up));
  const Datagram datagram = must(receiver.receive(patience()));
  EXPECT_EQ(datagram.bytes.size(), 20'000U);
  EXPECT_EQ(datagram.source, (Endpoint{kLoopbackAddress, sender.port()}));
}

TEST(Tcp, AStopRequestEndsAnEndlessAccept) {
  TcpListener listener = must(TcpListener::bind(kAnyPort));
  EXPECT_FALSE(TcpListener::bind({kLoopbackAddress, listener.port()}));
  Kind outcome = Kind::system;
  Thread::start_essential("test", [&] {
    outcome = error_of(listener.accept()).kind;
  }).stop_and_join();
  EXPECT_EQ(outcome, Kind::stopped);
}

TEST(WebSocket, SurvivesAReadTimeOutAndRefusesAnOversizedMessage) {
  TcpListener listener = must(TcpListener::bind(kAnyPort));
  std::optional<WebSocket> server;
  Thread accepting = Thread::start_essential("test", [&] {
    server = must(WebSocket::accept(must(listener.accept()), {.max_message_size = 16}, patience()));
  });
  WebSocket client = must(WebSocket::connect({kLoopbackAddress, listener.port()}, "/", patience()));
  accepting.join();

  EXPECT_EQ(error_of(server->read(deadline_after(1ms))).kind, Kind::timed_out);
  must(client.send(WebSocket::MessageKind::binary, "token", patience()));
  EXPECT_EQ(must(server->read(patience())).bytes, "token");

  must(client.send(WebSocket::MessageKind::text, std::string(17, 'x'), patience()));
  const Thread leaving = Thread::start_essential("test", [&] {
    ignore_error(client.read(patience()), "only the server's side is checked");
    client.close();
  });
  EXPECT_EQ(error_of(server->read(patience())).kind, Kind::protocol);
}

}  // namespace
}  // namespace murel::test
