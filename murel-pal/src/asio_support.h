// Turns Asio's asynchronous operations into waits with a deadline that a stop request can end.
#pragma once

// Asio 1.81 uses std::exchange without including this.
#include <utility>
//
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <optional>

#include "base/os_error.h"
#include "base/thread.h"
#include "pal/socket.h"

namespace murel {

namespace asio = boost::asio;
using ErrorCode = boost::system::error_code;

// Empty until an operation has completed.
using Outcome = std::optional<ErrorCode>;

inline auto record_in(Outcome& outcome) {
  return [&outcome](const ErrorCode& error, auto&&...) { outcome = error; };
}

inline auto record_in(Outcome& outcome, size_t& size) {
  return [&outcome, &size](const ErrorCode& error, size_t transferred) {
    outcome = error;
    size = transferred;
  };
}

NetError to_net_error(const ErrorCode& error);
NetResult<> to_result(const ErrorCode& error);
NetResult<asio::ip::address> parse_address(const std::string& text);

// Opens, binds and listens; `acceptor` may have failed at this before.
NetResult<> listen_on(asio::ip::tcp::acceptor& acceptor, const Endpoint& local);

// On a time-out or a stop the operation stays pending. `after_each` runs after every handler.
NetResult<> await(asio::io_context& context, const Outcome& outcome, Instant deadline,
                  const std::function<void()>& after_each = {});

// On a time-out or a stop the operation is cancelled; what it completed meanwhile still counts.
template <class Cancel>
NetResult<> await_or_cancel(asio::io_context& context, const Outcome& outcome, Instant deadline,
                            Cancel cancel) {
  const NetResult<> waited = await(context, outcome, deadline);
  while (!outcome) {
    cancel();
    context.restart();
    context.run_one();
  }
  MUREL_TRY(*outcome ? waited : NetResult<>());
  return to_result(*outcome);
}

template <class Socket>
auto cancelling(Socket& socket) {
  return [&socket] {
    ErrorCode ignored;
    socket.cancel(ignored);
  };
}

struct TcpConnection {
  asio::io_context context{1};
  asio::ip::tcp::socket socket{context};
};

}  // namespace murel
