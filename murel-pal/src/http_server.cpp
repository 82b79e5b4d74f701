#include "pal/http_server.h"

#include "asio_support.h"
#include "http_room.h"
//
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <list>
#include <memory>

#include "base/scope_exit.h"
#include "base/task_pool.h"
#include "base/text.h"

namespace murel {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using asio::awaitable;
using asio::use_awaitable;
using asio::ip::tcp;

constexpr size_t kMaxUploadsAtOnce = 3;
constexpr uint32_t kMaxHeadSize = 8 * 1024;
constexpr size_t kPieceSize = 32 * 1024;
constexpr Duration kHeadTime = 10s;
constexpr Duration kIdleTime = 30s;
constexpr Duration kBodyTime = 10min;
constexpr Duration kAcceptRetryPause = 50ms;
// What the system may hold of an answer before its reader takes it. The pace of a reader is seen
// only as this room frees, and Linux, left to itself, grows it to megabytes and tells of free room
// only once a third is free: a reader at 32 KiB a second would then seem to take nothing for half a
// minute. This much still fills a LAN whose round trip is a few milliseconds.
constexpr int kSendBufferSize = 128 * 1024;

// One client's socket. Each wait on it has a deadline, and one that passes it ends with
// beast::error::timeout; an answer tells how it ended.
class Connection : public HttpGuest {
 public:
  enum class Answered { whole, reader_gone, reader_too_slow };

  Connection(tcp::socket socket, std::string address)
      : HttpGuest(std::move(address)),
        socket_(std::move(socket)),
        deadline_(socket_.get_executor()),
        wake_(socket_.get_executor()) {
    ErrorCode kept_the_systems;
    socket_.set_option(tcp::socket::send_buffer_size(kSendBufferSize), kept_the_systems);
    parser_.header_limit(kMaxHeadSize);
    // The router sets the limit, once it has seen the head.
    parser_.body_limit(UINT64_MAX);
  }

  void give_way() override { end(); }

  awaitable<std::optional<HttpRequestHead>> read_head() {
    ErrorCode error;
    co_await before(deadline_after(kHeadTime), error, [&](auto token) {
      return http::async_read_header(socket_, buffer_, parser_, token);
    });
    if (error) {
      co_return std::nullopt;
    }
    const auto& request = parser_.get();
    HttpRequestHead head{request.method_string(), request.target()};
    for (const auto& field : request) {
      head.headers.emplace_back(field.name_string(), field.value());
    }
    co_return head;
  }

  // A sender that falls behind the pace is given up as unreadable.
  awaitable<Result<std::string, HttpUpload::Failure>> read_body(size_t max_size,
                                                                const PaceLimits& pace) {
    const uint64_t size = parser_.content_length().value_or(max_size);
    if (size > max_size) {
      co_return fail(HttpUpload::Failure::too_large);
    }
    ErrorCode error;
    if (equals_ignoring_case(parser_.get()[http::field::expect], "100-continue")) {
      constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      co_await before(deadline_after(kIdleTime), error, [&](auto token) {
        return asio::async_write(socket_, asio::buffer(kContinue), token);
      });
    }
    parser_.body_limit(max_size);
    // At once, because growing would for a moment hold the body twice.
    parser_.get().body().reserve(size);
    buffer_.reserve(kPieceSize);
    const Instant deadline = deadline_after(kBodyTime);
    PaceWatch sender(pace, steady_now());
    while (!error && !parser_.is_done()) {
      sender.moved(co_await before(std::min(deadline, sender.gives_up_at()), error,
                                   [&](auto token) {
                                     return http::async_read_some(socket_, buffer_, parser_, token);
                                   }),
                   steady_now());
    }
    slow_sender_ = error == beast::error::timeout && steady_now() < deadline;
    std::string body = std::move(parser_.get().body());
    if (error) {
      co_return fail(error == http::error::body_limit ? HttpUpload::Failure::too_large
                                                      : HttpUpload::Failure::unreadable);
    }
    co_return body;
  }

  awaitable<Answered> answer(HttpAnswer& answer, const PaceLimits& pace) {
    const std::string* const text = std::get_if<std::string>(&answer.body);
    HttpAnswer::FileBody* const file = std::get_if<HttpAnswer::FileBody>(&answer.body);
    std::string piece = head_of(answer, text != nullptr ? text->size() : file->size);
    if (text != nullptr) {
      piece += *text;
    }
    PaceWatch reader(pace, steady_now());
    while (!piece.empty()) {
      if (const Answered sent = co_await send(piece, reader); sent != Answered::whole) {
        co_return sent;
      }
      piece.resize(file != nullptr ? std::min<uint64_t>(kPieceSize, file->size) : 0);
      if (!piece.empty()) {
        piece.resize(file->file.read(piece).value_or(0));
        file->size -= piece.size();
      }
    }
    co_return Answered::whole;
  }

  // Closing with unread bytes would reset the connection, and the client would lose the answer.
  awaitable<void> discard_the_rest() {
    ErrorCode error;
    socket_.shutdown(tcp::socket::shutdown_send, error);
    const Instant deadline = deadline_after(kIdleTime);
    buffer_.clear();
    while (!error) {
      co_await before(deadline, error, [&](auto token) {
        return socket_.async_read_some(buffer_.prepare(kMaxHeadSize), token);
      });
    }
  }

  awaitable<void> sleep_until_woken() {
    ErrorCode cancelled;
    wake_.expires_at(kNever);
    co_await wake_.async_wait(asio::redirect_error(use_awaitable, cancelled));
  }
  void wake() { wake_.cancel(); }
  // Whether its upload's body was given up as too slow.
  bool slow_sender() const { return slow_sender_; }

 private:
  // Each write takes what fits, so that the reader's pace is seen as it goes.
  awaitable<Answered> send(std::string_view bytes, PaceWatch& reader) {
    while (!bytes.empty()) {
      ErrorCode error;
      const size_t sent = co_await before(reader.gives_up_at(), error, [&](auto token) {
        return socket_.async_write_some(asio::buffer(bytes), token);
      });
      if (error) {
        co_return error == beast::error::timeout ? Answered::reader_too_slow
                                                 : Answered::reader_gone;
      }
      const Instant now = steady_now();
      reader.moved(sent, now);
      if (!reader.check(now)) {
        co_return Answered::reader_too_slow;
      }
      bytes.remove_prefix(sent);
    }
    co_return Answered::whole;
  }

  // Runs `start`, which begins an operation on the socket with the token it is given, until the
  // operation ends or `deadline` passes.
  template <class Start>
  awaitable<size_t> before(Instant deadline, ErrorCode& error, Start start) {
    deadline_.expires_at(deadline);
    deadline_.async_wait([this, alive = std::weak_ptr(alive_)](const ErrorCode& cancelled) {
      // A wait that was cancelled or that a later one replaced, or a connection that has gone.
      if (!cancelled && !alive.expired() && deadline_.expiry() <= steady_now()) {
        timed_out_ = true;
        end();
      }
    });
    const size_t moved = co_await start(asio::redirect_error(use_awaitable, error));
    deadline_.cancel();
    if (timed_out_) {
      error = beast::error::timeout;
    }
    co_return moved;
  }

  // Closing alone would not do: Wine's closesocket leaves an overlapped send pending, and the
  // connection would wait on it for good. Cancelling first ends it at once, as closing does on
  // Windows.
  void end() {
    ErrorCode ignored;
    socket_.cancel(ignored);
    socket_.close(ignored);
  }

  static std::string head_of(const HttpAnswer& answer, uint64_t body_size) {
    std::string head = fmt::format(
        "HTTP/1.1 {} {}\r\nConnection: close\r\n", answer.status,
        std::string_view(http::obsolete_reason(static_cast<http::status>(answer.status))));
    if (answer.status != static_cast<int>(http::status::no_content)) {
      head += fmt::format("Content-Length: {}\r\n", body_size);
    }
    for (const auto& [name, value] : answer.headers) {
      head += fmt::format("{}: {}\r\n", name, escape_controls(value));
    }
    return head + "\r\n";
  }

  tcp::socket socket_;
  asio::steady_timer deadline_;
  bool timed_out_ = false;
  asio::steady_timer wake_;
  beast::flat_buffer buffer_{2 * kPieceSize};
  http::request_parser<http::string_body> parser_;
  bool slow_sender_ = false;
  // What the deadline's wait asks before it touches the connection.
  const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

class HttpServer::Service {
 public:
  NetResult<> listen(const Endpoint& local) { return listen_on(acceptor_, local); }

  Result<> start(const std::string& thread_name, HttpRouter router, const HttpLimits& limits,
                 HttpTurnedAwayNote turned_away) {
    router_ = std::move(router);
    least_pace_ = limits.least_pace;
    room_.emplace(limits.connections, limits.connections_per_address);
    turned_away_ = std::move(turned_away);
    workers_.emplace(thread_name, kMaxUploadsAtOnce);
    ErrorCode ignored;
    port_ = acceptor_.local_endpoint(ignored).port();
    asio::co_spawn(context_, accept_clients(),
                   [this](const std::exception_ptr&) { context_.stop(); });
    Result<Thread> thread = Thread::start(thread_name, [this] {
      const ScopeExit no_longer_serving([this] { port_ = 0; });
      const std::stop_callback wake(this_thread::stop_token(), [this] { context_.stop(); });
      context_.run();
    });
    if (!thread) {
      port_ = 0;
      return fail(thread.error());
    }
    thread_ = std::move(*thread);
    return {};
  }

  uint16_t port() const { return port_; }

 private:
  awaitable<void> accept_clients() {
    asio::steady_timer pause(context_);
    for (;;) {
      ErrorCode error;
      tcp::socket socket =
          co_await acceptor_.async_accept(asio::redirect_error(use_awaitable, error));
      if (error) {
        // Out of descriptors, or a client that left early: both pass.
        pause.expires_after(kAcceptRetryPause);
        co_await pause.async_wait(use_awaitable);
      } else {
        admit(std::move(socket));
      }
    }
  }

  // Clients who only sit there give way, so that they cannot shut others out; when none is left
  // to give way, the newcomer is refused.
  void admit(tcp::socket socket) {
    ErrorCode gone;
    const tcp::endpoint peer = socket.remote_endpoint(gone);
    if (gone) {
      return;
    }
    std::string address = peer.address().to_string();
    switch (room_->make_room(address)) {
      case HttpRoom::Verdict::welcome:
        asio::co_spawn(context_, serve(std::move(socket), std::move(address)), asio::detached);
        return;
      case HttpRoom::Verdict::server_full: return note(HttpTurnedAway::server_full, address);
      case HttpRoom::Verdict::address_full: return note(HttpTurnedAway::address_full, address);
    }
  }

  void note(HttpTurnedAway why, const std::string& address) const {
    if (turned_away_) {
      turned_away_(why, address);
    }
  }

  awaitable<void> serve(tcp::socket socket, std::string address) {
    Connection connection(std::move(socket), std::move(address));
    room_->enter(connection);
    const ScopeExit forget([&] {
      room_->leave(connection);
      leave_uploaders(connection);
    });

    const std::optional<HttpRequestHead> head = co_await connection.read_head();
    std::variant<HttpAnswer, HttpUpload> route = HttpAnswer{.status = 400};
    if (head) {
      route = router_(*head);
    }
    if (const HttpUpload* const upload = std::get_if<HttpUpload>(&route)) {
      HttpAnswer answer = co_await take_upload(connection, *upload);
      route = std::move(answer);
    }
    room_->busy(connection);
    const Connection::Answered answered =
        co_await connection.answer(std::get<HttpAnswer>(route), least_pace_);
    if (answered == Connection::Answered::reader_too_slow) {
      note(HttpTurnedAway::slow_reader, connection.address());
    }
    if (answered != Connection::Answered::whole) {
      co_return;
    }
    // Answered: what the client still sends is only read away, and it may give way again.
    room_->idle(connection);
    co_await connection.discard_the_rest();
  }

  awaitable<HttpAnswer> take_upload(Connection& connection, const HttpUpload& upload) {
    room_->busy(connection);
    uploaders_.push_back(&connection);
    if (uploaders_.size() > kMaxUploadsAtOnce) {
      co_await connection.sleep_until_woken();
    }
    Result<std::string, HttpUpload::Failure> body =
        co_await connection.read_body(upload.max_size, least_pace_);
    if (connection.slow_sender()) {
      note(HttpTurnedAway::slow_sender, connection.address());
    }

    // The job may refer to this frame: nothing ends it while it sleeps, and the workers are joined
    // first.
    HttpAnswer answer{.status = 500};
    const bool posted = workers_->post([&] {
      const ScopeExit resume([&] { asio::post(context_, [&connection] { connection.wake(); }); });
      answer = upload.finish(std::move(body));
    });
    if (posted) {
      co_await connection.sleep_until_woken();
    }

    leave_uploaders(connection);
    co_return answer;
  }

  // One that was at work hands its place to the first that waits.
  void leave_uploaders(Connection& connection) {
    const auto place =
        std::distance(uploaders_.begin(), std::ranges::find(uploaders_, &connection));
    if (uploaders_.remove(&connection) > 0 && std::cmp_less(place, kMaxUploadsAtOnce) &&
        uploaders_.size() >= kMaxUploadsAtOnce) {
      (*std::next(uploaders_.begin(), kMaxUploadsAtOnce - 1))->wake();
    }
  }

  HttpRouter router_;
  PaceLimits least_pace_;
  HttpTurnedAwayNote turned_away_;
  std::atomic<uint16_t> port_ = 0;
  std::optional<HttpRoom> room_;
  // Oldest first. The first kMaxUploadsAtOnce are at work; the others wait their turn.
  std::list<Connection*> uploaders_;
  asio::io_context context_{1};
  tcp::acceptor acceptor_{context_};
  std::optional<TaskPool> workers_;
  Thread thread_;
};

std::string_view HttpRequestHead::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_case(key, name)) {
      return value;
    }
  }
  return {};
}

HttpServer::HttpServer(std::unique_ptr<Service> service) : service_(std::move(service)) {}
HttpServer::~HttpServer() = default;

NetResult<std::unique_ptr<HttpServer>> HttpServer::bind(const Endpoint& local) {
  auto service = std::make_unique<Service>();
  MUREL_TRY(service->listen(local));
  return std::unique_ptr<HttpServer>(new HttpServer(std::move(service)));
}

Result<> HttpServer::start(const std::string& thread_name, HttpRouter router,
                           const HttpLimits& limits, HttpTurnedAwayNote turned_away) {
  return service_->start(thread_name, std::move(router), limits, std::move(turned_away));
}

std::optional<uint16_t> HttpServer::port() const {
  const uint16_t port = service_->port();
  return port != 0 ? std::optional(port) : std::nullopt;
}

}  // namespace murel
