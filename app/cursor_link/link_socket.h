// The link's UDP socket and the thread "murel-cursor-link" that reads it.
#pragma once

#include <functional>

#include "app/cursor_link/line_source.h"
#include "base/thread.h"

namespace murel {

inline constexpr uint16_t kDefaultCursorPort = 8422;

class LinkSocket final : public DatagramSender {
 public:
  // On the receiving thread: with each datagram, and with none after a second without one.
  using Receiver = std::function<void(const std::optional<Datagram>& datagram)>;

  // When the port is taken, the system chooses another. Once, before any other call.
  [[nodiscard]] Result<uint16_t> bind(const Endpoint& local);
  [[nodiscard]] Result<> start(Receiver receiver);
  void stop() { thread_.stop_and_join(); }

  Result<> send_to(const Endpoint& target, ByteView bytes, WhenFull when_full) override;

 private:
  void receive_loop(const Receiver& receiver);

  std::optional<UdpSocket> socket_;
  Thread thread_;
};

}  // namespace murel
