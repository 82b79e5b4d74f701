// Blocking TCP and UDP sockets with deadlines. Every wait also ends when the calling thread is
// asked to stop. One thread at a time uses a socket, except where noted.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/bytes.h"
#include "base/result.h"
#include "base/time.h"

namespace murel {

inline constexpr const char* kLoopbackAddress = "127.0.0.1";
inline constexpr const char* kAnyAddress = "0.0.0.0";

struct Endpoint {
  std::string address{};  // Numeric.
  uint16_t port = 0;

  // "127.0.0.1:8421" or "[::1]:8421".
  std::string text() const;
  bool operator==(const Endpoint&) const = default;
};

struct NetError {
  enum class Kind {
    timed_out,
    stopped,   // the calling thread was asked to stop
    closed,    // by the peer, in order or not
    protocol,  // the peer broke the WebSocket protocol or a size limit
    refused,   // the peer's request was turned down, as the rules ask
    system,
  };

  Kind kind = Kind::system;
  std::string text{};
};

template <class T = void>
using NetResult = Result<T, NetError>;

struct TcpConnection;

// Sends without delay (TCP_NODELAY).
class TcpStream {
 public:
  [[nodiscard]] static NetResult<TcpStream> connect(const Endpoint& peer, Instant deadline);
  TcpStream(TcpStream&&) noexcept;
  TcpStream& operator=(TcpStream&&) noexcept;
  ~TcpStream();

  // At least one byte and at most `max_size`; the end of the stream is the error `closed`.
  [[nodiscard]] NetResult<std::string> read_some(size_t max_size, Instant deadline);
  [[nodiscard]] NetResult<> write(std::string_view bytes, Instant deadline);
  void shut_down_sending();
  std::optional<Endpoint> peer() const;

 private:
  friend class TcpListener;
  friend class WebSocket;
  explicit TcpStream(std::unique_ptr<TcpConnection> connection);

  std::unique_ptr<TcpConnection> connection_;
};

class TcpListener {
 public:
  // Port 0 lets the system choose.
  [[nodiscard]] static NetResult<TcpListener> bind(const Endpoint& local);
  TcpListener(TcpListener&&) noexcept;
  TcpListener& operator=(TcpListener&&) noexcept;
  ~TcpListener();

  uint16_t port() const;
  [[nodiscard]] NetResult<TcpStream> accept(Instant deadline = kNever);

 private:
  struct Socket;
  explicit TcpListener(std::unique_ptr<Socket> socket);

  std::unique_ptr<Socket> socket_;
};

struct Datagram {
  Endpoint source;
  // Always whole, however large. Valid until the socket's next receive.
  ByteView bytes;
};

// What a datagram's send does while the system's buffer is full.
enum class WhenFull {
  // It is lost at once: its receiver would lose nothing by it, or must not hold up the sender.
  give_up,
  // Tries again for a moment, so that a reply that its receiver must get is not lost.
  wait_a_moment,
};

class UdpSocket {
 public:
  // Fails when the port is taken; port 0 lets the system choose.
  [[nodiscard]] static NetResult<UdpSocket> bind(const Endpoint& local);
  UdpSocket(UdpSocket&&) noexcept;
  UdpSocket& operator=(UdpSocket&&) noexcept;
  ~UdpSocket();

  uint16_t port() const;
  [[nodiscard]] NetResult<Datagram> receive(Instant deadline);
  // Any thread may send, also while another receives.
  NetResult<> send_to(const Endpoint& target, ByteView bytes, WhenFull when_full);

 private:
  struct Socket;
  explicit UdpSocket(std::unique_ptr<Socket> socket);

  std::unique_ptr<Socket> socket_;
};

}  // namespace murel
