#include "pal/web_socket.h"

#include "asio_support.h"
//
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffered_read_stream.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "base/text.h"

namespace murel {
namespace {

namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;

using Request = http::request<http::empty_body>;

// Loopback peers answer at once; one that does not is not waited for.
constexpr Duration kCloseTime = 50ms;
// Far more than a browser's handshake takes, and all that a stranger's may hold.
constexpr size_t kMaxRequestSize = 8192;
// Of a refused origin, in the error's text.
constexpr size_t kOriginShown = 100;

std::vector<std::string> offered_protocols_of(const Request& request) {
  std::vector<std::string> offered;
  for (const auto& field : request) {
    if (field.name() != http::field::sec_websocket_protocol) {
      continue;
    }
    for (const std::string_view protocol : split(field.value(), ',')) {
      if (!trim(protocol).empty()) {
        offered.emplace_back(trim(protocol));
      }
    }
  }
  return offered;
}

// The first origin that is not `allowed`, if any.
std::optional<std::string> foreign_origin(const Request& request, std::string_view allowed) {
  for (const auto& field : request) {
    if (field.name() == http::field::origin && field.value() != allowed) {
      return std::string(field.value());
    }
  }
  return std::nullopt;
}

// The connection as the WebSocket reads it: first what came behind the request's head, in the
// same reads, then the socket. A client may send its first frames with its request.
class ReadAfterRequest
    : public boost::beast::buffered_read_stream<asio::ip::tcp::socket&, boost::beast::flat_buffer> {
 public:
  explicit ReadAfterRequest(asio::ip::tcp::socket& socket) : buffered_read_stream(socket) {
    buffer().max_size(kMaxRequestSize);
  }
};

// Closing ends the socket beneath.
template <class Handler>
void async_teardown(boost::beast::role_type role, ReadAfterRequest& stream, Handler&& handler) {
  websocket::async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

NetError classify(const ErrorCode& error) {
  if (error == websocket::error::closed || error == asio::error::operation_aborted) {
    return {NetError::Kind::closed, "connection closed"};
  }
  if (error == websocket::condition::protocol_violation ||
      error == websocket::condition::handshake_failed ||
      error == websocket::error::message_too_big) {
    return {NetError::Kind::protocol, error.message()};
  }
  return to_net_error(error);
}

}  // namespace

struct WebSocket::Session {
  explicit Session(std::unique_ptr<TcpConnection> accepted)
      : connection(std::move(accepted)), stream(connection->socket) {
    stream.auto_fragment(false);
    stream.control_callback([this](websocket::frame_type kind, boost::beast::string_view) {
      heard_close = heard_close || kind == websocket::frame_type::close;
    });
  }

  // Lets a pending read end before its buffer goes away.
  ~Session() {
    drop();
    connection->context.restart();
    while (reading && !read_outcome && connection->context.run_one() > 0) {
    }
  }

  void drop() const {
    ErrorCode ignored;
    connection->socket.close(ignored);
  }

  // A frame cannot be taken back once begun, so a time-out drops the connection.
  NetResult<> complete(const Outcome& outcome, Instant deadline) const {
    const NetResult<> waited = await(connection->context, outcome, deadline);
    if (!waited) {
      drop();
      connection->context.restart();
      while (!outcome && connection->context.run_one() > 0) {
      }
      return waited;
    }
    if (*outcome) {
      return fail(classify(*outcome));
    }
    return {};
  }

  // Having answered a peer's close frame, or a frame that breaks the protocol, with a close frame
  // of its own, a read waits for the peer to end the TCP connection, and says nothing of it but
  // that the stream is no longer open. A peer that never ends it must not hold the connection,
  // nor whoever waits to be served next.
  void bound_closing() {
    if (reading && !read_outcome && !closing && !stream.is_open()) {
      closing = true;
      closing_timer.expires_after(kCloseTime);
      closing_timer.async_wait([this](const ErrorCode& error) {
        if (!error) {
          dropped_while_closing = true;
          drop();
        }
      });
    }
  }

  std::unique_ptr<TcpConnection> connection;
  websocket::stream<ReadAfterRequest, /*deflateSupported=*/false> stream;
  boost::beast::flat_buffer incoming;
  Outcome read_outcome;
  bool reading = false;
  bool closing = false;
  // The read then ends with whatever the closed socket gives, which is no fault of the peer's.
  bool dropped_while_closing = false;
  bool heard_close = false;
  std::vector<std::string> offered_protocols;
  asio::steady_timer closing_timer{connection->context};
  const std::function<void()> watch_closing = [this] { bound_closing(); };
};

WebSocket::WebSocket(std::unique_ptr<Session> session) : session_(std::move(session)) {}
WebSocket::WebSocket(WebSocket&&) noexcept = default;
WebSocket& WebSocket::operator=(WebSocket&&) noexcept = default;
WebSocket::~WebSocket() = default;

NetResult<WebSocket> WebSocket::accept(TcpStream stream, const Acceptance& acceptance,
                                       Instant deadline) {
  auto session = std::make_unique<Session>(std::move(stream.connection_));
  session->stream.read_message_max(acceptance.max_message_size);
  // Read apart from the upgrade, to be judged first. What came behind the head is left for the
  // messages.
  http::request_parser<http::empty_body> parser;
  parser.header_limit(kMaxRequestSize);
  Outcome read;
  http::async_read(session->connection->socket, session->stream.next_layer().buffer(), parser,
                   record_in(read));
  session->connection->context.poll();
  if (!read && acceptance.on_request_unfinished) {
    acceptance.on_request_unfinished();
  }
  MUREL_TRY(session->complete(read, deadline));
  const Request& request = parser.get();

  if (const std::optional<std::string> origin = foreign_origin(request, acceptance.origin)) {
    http::response<http::string_body> refusal{http::status::forbidden, request.version()};
    refusal.set(http::field::connection, "close");
    refusal.prepare_payload();
    Outcome written;
    http::async_write(session->connection->socket, refusal, record_in(written));
    ignore_error(session->complete(written, deadline), "the connection is dropped all the same");
    session->drop();
    return fail(NetError{NetError::Kind::refused,
                         "foreign origin " + quote(origin->substr(0, kOriginShown))});
  }

  session->offered_protocols = offered_protocols_of(request);
  if (!acceptance.protocol.empty() &&
      std::ranges::find(session->offered_protocols, acceptance.protocol) !=
          session->offered_protocols.end()) {
    session->stream.set_option(websocket::stream_base::decorator(
        [protocol = acceptance.protocol](websocket::response_type& response) {
          response.set(http::field::sec_websocket_protocol, protocol);
        }));
  }
  Outcome upgraded;
  session->stream.async_accept(request, record_in(upgraded));
  MUREL_TRY(session->complete(upgraded, deadline));
  return WebSocket(std::move(session));
}

NetResult<WebSocket> WebSocket::connect(const Endpoint& server, const std::string& path,
                                        Instant deadline) {
  NetResult<TcpStream> stream = TcpStream::connect(server, deadline);
  MUREL_TRY(stream);
  auto session = std::make_unique<Session>(std::move(stream->connection_));
  Outcome outcome;
  session->stream.async_handshake(server.text(), path, record_in(outcome));
  MUREL_TRY(session->complete(outcome, deadline));
  return WebSocket(std::move(session));
}

NetResult<WebSocket::Message> WebSocket::read(Instant deadline) {
  Session& session = *session_;
  if (!std::exchange(session.reading, true)) {
    session.incoming.clear();
    session.read_outcome.reset();
    session.stream.async_read(session.incoming, record_in(session.read_outcome));
  }
  MUREL_TRY(
      await(session.connection->context, session.read_outcome, deadline, session.watch_closing));
  session.reading = false;
  if (session.dropped_while_closing) {
    return fail(classify(websocket::error::closed));
  }
  if (*session.read_outcome) {
    return fail(classify(*session.read_outcome));
  }
  return Message{session.stream.got_text() ? MessageKind::text : MessageKind::binary,
                 boost::beast::buffers_to_string(session.incoming.data())};
}

NetResult<> WebSocket::send(MessageKind kind, std::string_view bytes, Instant deadline) {
  Outcome outcome;
  session_->stream.text(kind == MessageKind::text);
  session_->stream.async_write(asio::buffer(bytes), record_in(outcome));
  return session_->complete(outcome, deadline);
}

NetResult<> WebSocket::ping(Instant deadline) {
  Outcome outcome;
  session_->stream.async_ping({}, record_in(outcome));
  return session_->complete(outcome, deadline);
}

bool WebSocket::closed_by_peer() const { return session_->heard_close; }

const std::vector<std::string>& WebSocket::offered_protocols() const {
  return session_->offered_protocols;
}

void WebSocket::close() {
  if (session_->stream.is_open()) {
    Outcome outcome;
    session_->stream.async_close({}, record_in(outcome));
    ignore_error(session_->complete(outcome, deadline_after(kCloseTime)),
                 "the connection is dropped below, closed cleanly or not");
  }
  session_->drop();
}

}  // namespace murel
