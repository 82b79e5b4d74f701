#include "pal/socket.h"

#include "asio_support.h"
//
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/write.hpp>

#include "base/text.h"

namespace murel {
namespace {

using asio::ip::tcp;
using asio::ip::udp;

// A full send buffer empties within a moment. Under Wine, a busy machine makes a send on a
// non-blocking socket fail as if it were full, and the reply in it would be lost.
constexpr Duration kFullBufferPatience = 50ms;
constexpr Duration kFullBufferPause = 1ms;

template <class AsioEndpoint>
Endpoint to_endpoint(const AsioEndpoint& endpoint) {
  return {endpoint.address().to_string(), endpoint.port()};
}

template <class Socket>
uint16_t port_of(const Socket& socket) {
  ErrorCode ignored;
  return socket.local_endpoint(ignored).port();
}

// Asio throws when it cannot get the descriptors of a new context.
template <class T, class Make>
NetResult<T> without_exceptions(Make make) {
  try {
    return make();
  } catch (const boost::system::system_error& error) {
    return fail(to_net_error(error.code()));
  }
}

void send_without_delay(tcp::socket& socket) {
  ErrorCode ignored;
  socket.set_option(tcp::no_delay(true), ignored);
}

}  // namespace

std::string Endpoint::text() const {
  return contains(address, ":") ? fmt::format("[{}]:{}", address, port)
                                : fmt::format("{}:{}", address, port);
}

NetError to_net_error(const ErrorCode& error) {
  // A WebSocket's closing handshake shuts the socket down, which fails so once the peer has gone.
  const bool closed = error == asio::error::eof || error == asio::error::connection_reset ||
                      error == asio::error::connection_aborted ||
                      error == asio::error::broken_pipe || error == asio::error::not_connected;
  const bool from_system = error.category() == boost::system::system_category();
  return {closed ? NetError::Kind::closed : NetError::Kind::system,
          from_system ? OsError{error.value()}.text() : error.message()};
}

NetResult<> to_result(const ErrorCode& error) {
  if (error) {
    return fail(to_net_error(error));
  }
  return {};
}

NetResult<asio::ip::address> parse_address(const std::string& text) {
  ErrorCode error;
  const asio::ip::address address = asio::ip::make_address(text, error);
  MUREL_TRY(to_result(error));
  return address;
}

NetResult<> listen_on(tcp::acceptor& acceptor, const Endpoint& local) {
  const NetResult<asio::ip::address> address = parse_address(local.address);
  MUREL_TRY(address);
  const tcp::endpoint endpoint(*address, local.port);
  ErrorCode error;
  acceptor.close(error);
  MUREL_TRY(to_result(acceptor.open(endpoint.protocol(), error)));
#ifndef _WIN32
  // Lets a restart bind past TIME_WAIT. On Windows the option would let it bind a port in use.
  acceptor.set_option(tcp::acceptor::reuse_address(true), error);
#endif
  MUREL_TRY(to_result(acceptor.bind(endpoint, error)));
  return to_result(acceptor.listen(tcp::acceptor::max_listen_connections, error));
}

NetResult<> await(asio::io_context& context, const Outcome& outcome, Instant deadline,
                  const std::function<void()>& after_each) {
  const auto ran = [&after_each] {
    if (after_each) {
      after_each();
    }
  };
  context.restart();
  const std::stop_callback wake(this_thread::stop_token(), [&] { context.stop(); });
  while (!outcome && context.run_one_until(deadline) > 0) {
    ran();
  }
  // What is already there is taken even when the deadline has passed.
  context.restart();
  while (!outcome && !this_thread::stop_requested() && context.poll_one() > 0) {
    ran();
  }
  if (outcome) {
    return {};
  }
  return fail(this_thread::stop_requested() ? NetError{NetError::Kind::stopped, "stopped"}
                                            : NetError{NetError::Kind::timed_out, "timed out"});
}

TcpStream::TcpStream(std::unique_ptr<TcpConnection> connection)
    : connection_(std::move(connection)) {
  send_without_delay(connection_->socket);
}

TcpStream::TcpStream(TcpStream&&) noexcept = default;
TcpStream& TcpStream::operator=(TcpStream&&) noexcept = default;
TcpStream::~TcpStream() = default;

NetResult<TcpStream> TcpStream::connect(const Endpoint& peer, Instant deadline) {
  return without_exceptions<TcpStream>([&]() -> NetResult<TcpStream> {
    const NetResult<asio::ip::address> address = parse_address(peer.address);
    MUREL_TRY(address);
    auto connection = std::make_unique<TcpConnection>();
    Outcome outcome;
    connection->socket.async_connect({*address, peer.port}, record_in(outcome));
    MUREL_TRY(
        await_or_cancel(connection->context, outcome, deadline, cancelling(connection->socket)));
    return TcpStream(std::move(connection));
  });
}

NetResult<std::string> TcpStream::read_some(size_t max_size, Instant deadline) {
  auto& [context, socket] = *connection_;
  std::string bytes(max_size, '\0');
  Outcome outcome;
  size_t size = 0;
  socket.async_read_some(asio::buffer(bytes), record_in(outcome, size));
  MUREL_TRY(await_or_cancel(context, outcome, deadline, cancelling(socket)));
  bytes.resize(size);
  return bytes;
}

NetResult<> TcpStream::write(std::string_view bytes, Instant deadline) {
  auto& [context, socket] = *connection_;
  Outcome outcome;
  asio::async_write(socket, asio::buffer(bytes), record_in(outcome));
  return await_or_cancel(context, outcome, deadline, cancelling(socket));
}

void TcpStream::shut_down_sending() {
  ErrorCode ignored;
  connection_->socket.shutdown(tcp::socket::shutdown_send, ignored);
}

std::optional<Endpoint> TcpStream::peer() const {
  ErrorCode error;
  const tcp::endpoint endpoint = connection_->socket.remote_endpoint(error);
  return error ? std::nullopt : std::optional(to_endpoint(endpoint));
}

struct TcpListener::Socket {
  asio::io_context context{1};
  tcp::acceptor acceptor{context};
};

TcpListener::TcpListener(std::unique_ptr<Socket> socket) : socket_(std::move(socket)) {}
TcpListener::TcpListener(TcpListener&&) noexcept = default;
TcpListener& TcpListener::operator=(TcpListener&&) noexcept = default;
TcpListener::~TcpListener() = default;

NetResult<TcpListener> TcpListener::bind(const Endpoint& local) {
  return without_exceptions<TcpListener>([&]() -> NetResult<TcpListener> {
    auto socket = std::make_unique<Socket>();
    MUREL_TRY(listen_on(socket->acceptor, local));
    return TcpListener(std::move(socket));
  });
}

uint16_t TcpListener::port() const { return port_of(socket_->acceptor); }

NetResult<TcpStream> TcpListener::accept(Instant deadline) {
  return without_exceptions<TcpStream>([&]() -> NetResult<TcpStream> {
    auto connection = std::make_unique<TcpConnection>();
    Outcome outcome;
    socket_->acceptor.async_accept(connection->socket, record_in(outcome));
    MUREL_TRY(await_or_cancel(socket_->context, outcome, deadline, cancelling(socket_->acceptor)));
    return TcpStream(std::move(connection));
  });
}

struct UdpSocket::Socket {
  asio::io_context context{1};
  udp::socket socket{context};
  // Holds the largest datagram, so none is ever cut.
  Bytes buffer = Bytes(65'536);
};

UdpSocket::UdpSocket(std::unique_ptr<Socket> socket) : socket_(std::move(socket)) {}
UdpSocket::UdpSocket(UdpSocket&&) noexcept = default;
UdpSocket& UdpSocket::operator=(UdpSocket&&) noexcept = default;
UdpSocket::~UdpSocket() = default;

NetResult<UdpSocket> UdpSocket::bind(const Endpoint& local) {
  return without_exceptions<UdpSocket>([&]() -> NetResult<UdpSocket> {
    const NetResult<asio::ip::address> address = parse_address(local.address);
    MUREL_TRY(address);
    auto made = std::make_unique<Socket>();
    made->socket = udp::socket(made->context, udp::endpoint(*address, local.port));
    made->socket.non_blocking(true);
    return UdpSocket(std::move(made));
  });
}

uint16_t UdpSocket::port() const { return port_of(socket_->socket); }

NetResult<Datagram> UdpSocket::receive(Instant deadline) {
  auto& [context, socket, buffer] = *socket_;
  // Windows reports here that an earlier datagram of ours found nobody listening.
  const auto nobody_listened = [](const auto& outcome) {
    return outcome == asio::error::connection_refused || outcome == asio::error::connection_reset;
  };
  for (;;) {
    udp::endpoint source;
    size_t size = 0;
    // What has come already is read at once: a wait for each datagram of a flood lets the socket's
    // buffer fill, and the system then drops a phone's datagram as readily as a stranger's.
    ErrorCode error = asio::error::would_block;
    if (!this_thread::stop_requested()) {
      size = socket.receive_from(asio::buffer(buffer), source, 0, error);
    }
    if (error == asio::error::would_block) {
      Outcome outcome;
      socket.async_receive_from(asio::buffer(buffer), source, record_in(outcome, size));
      const NetResult<> received = await_or_cancel(context, outcome, deadline, cancelling(socket));
      if (nobody_listened(outcome)) {
        continue;
      }
      MUREL_TRY(received);
      error = {};
    }
    if (nobody_listened(error)) {
      continue;
    }
    MUREL_TRY(to_result(error));
    return Datagram{to_endpoint(source), ByteView(buffer).first(size)};
  }
}

NetResult<> UdpSocket::send_to(const Endpoint& target, ByteView bytes, WhenFull when_full) {
  const NetResult<asio::ip::address> address = parse_address(target.address);
  MUREL_TRY(address);
  const Instant deadline =
      when_full == WhenFull::wait_a_moment ? deadline_after(kFullBufferPatience) : steady_now();
  ErrorCode error;
  do {
    socket_->socket.send_to(asio::buffer(bytes.data(), bytes.size()), {*address, target.port}, 0,
                            error);
  } while ((error == asio::error::would_block || error == asio::error::try_again) &&
           steady_now() < deadline && this_thread::sleep_for(kFullBufferPause));
  return to_result(error);
}

}  // namespace murel
