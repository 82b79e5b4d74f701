// A small HTTP/1.1 server on loopback that keeps requests as they came off the wire, and can answer
// badly on purpose. The handler runs on one thread for each connection.
#pragma once

#include <atomic>

#include "base/thread.h"
#include "pal/socket.h"
#include "tests/support/basics/basics.h"

namespace murel::test {

using WireHeaders = std::vector<std::pair<std::string, std::string>>;

struct WireRequest {
  std::string method;
  // Undecoded, with its query.
  std::string target;
  WireHeaders headers;
  std::string body;

  std::optional<std::string> header(std::string_view name) const;
  std::vector<std::string> header_names() const;
  // Null when the body is none.
  Json json() const { return Json::parse(body).value_or(Json()); }
};

struct WireReply {
  enum class Ending {
    whole,
    by_closing,   // whole, without a Content-Length
    cut_short,    // promises one byte more than the body, then closes
    stalls,       // the same, but stays open
    never_begins  // sends nothing, and stays open
  };

  int status = 200;
  std::string body{};
  WireHeaders headers{};
  Ending ending = Ending::whole;
  // When set, the body goes out a byte at a time, each after this pause: a slow line.
  Duration byte_pause{};
  // What goes out at that pace: the body, or, for ever and in place of the reply, header lines
  // after its status line, or interim "100 Continue" replies.
  enum class Trickle { body, header_lines, interim_replies };
  Trickle trickle = Trickle::body;
};

class HttpPeer {
 public:
  using Handler = std::function<WireReply(const WireRequest&)>;

  explicit HttpPeer(Handler handler);

  // "http://127.0.0.1:port".
  const std::string& origin() const { return origin_; }
  int connections_accepted() const { return accepted_; }

 private:
  void accept_connections();
  void serve(TcpStream& stream) const;

  const Handler handler_;
  TcpListener listener_;
  const std::string origin_;
  std::atomic<int> accepted_ = 0;
  Thread acceptor_;
};

}  // namespace murel::test
