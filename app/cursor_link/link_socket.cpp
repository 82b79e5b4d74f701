#include "app/cursor_link/link_socket.h"

namespace murel {
namespace {

constexpr Duration kReceiveTimeout = 1s;
constexpr Duration kPauseAfterError = 100ms;

}  // namespace

Result<uint16_t> LinkSocket::bind(const Endpoint& local) {
  NetResult<UdpSocket> bound = UdpSocket::bind(local);
  if (!bound) {
    bound = UdpSocket::bind({local.address, 0});
  }
  if (!bound) {
    return fail("bind cursor-link socket: {}", bound.error().text);
  }
  return socket_.emplace(std::move(*bound)).port();
}

Result<> LinkSocket::start(Receiver receiver) {
  Result<Thread> thread = Thread::start(
      "murel-cursor-link", [this, receiver = std::move(receiver)] { receive_loop(receiver); });
  if (!thread) {
    return fail("spawn cursor-link thread: {}", thread.error());
  }
  thread_ = std::move(*thread);
  return {};
}

Result<> LinkSocket::send_to(const Endpoint& target, ByteView bytes, WhenFull when_full) {
  return socket_->send_to(target, bytes, when_full).map_error(&NetError::text);
}

void LinkSocket::receive_loop(const Receiver& receiver) {
  while (!this_thread::stop_requested()) {
    const NetResult<Datagram> datagram = socket_->receive(deadline_after(kReceiveTimeout));
    if (!datagram && datagram.error().kind != NetError::Kind::timed_out) {
      this_thread::sleep_for(kPauseAfterError);
    }
    receiver(datagram ? std::optional(*datagram) : std::nullopt);
  }
}

}  // namespace murel
