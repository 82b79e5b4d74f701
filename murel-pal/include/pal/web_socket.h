// A WebSocket over a TcpStream, with the same deadlines and stop rule. One thread at a time.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pal/socket.h"

namespace murel {

class WebSocket {
 public:
  enum class MessageKind { text, binary };
  struct Message {
    MessageKind kind = MessageKind::text;
    std::string bytes{};
  };

  // What the server's handshake asks of a request beyond the standard. The path is not examined.
  struct Acceptance {
    size_t max_message_size = 0;
    // A browser names the page that opens a connection, whichever site it comes from. A request
    // with any other origin is answered 403 and fails with `refused`; one without is no page's.
    std::string origin{};
    // Named in the answer when the client offers it, as a browser requires of a subprotocol.
    std::string protocol{};
    // Runs once what had come of the request has been read, if it is not all there, before the
    // handshake waits for the rest. A client sends its request at once; a busy machine may be
    // slow to read it, but then finds it whole.
    std::function<void()> on_request_unfinished{};
  };

  [[nodiscard]] static NetResult<WebSocket> accept(TcpStream stream, const Acceptance& acceptance,
                                                   Instant deadline);
  [[nodiscard]] static NetResult<WebSocket> connect(const Endpoint& server, const std::string& path,
                                                    Instant deadline);
  WebSocket(WebSocket&&) noexcept;
  WebSocket& operator=(WebSocket&&) noexcept;
  ~WebSocket();

  // Answers pings while it waits. After a time-out or a stop the connection is still good. After a
  // close from the peer, or a frame that breaks the protocol, it ends with `closed` or `protocol`
  // within a moment, even when the peer keeps its end of the connection open.
  [[nodiscard]] NetResult<Message> read(Instant deadline);
  // After a failure of these two the connection is unusable.
  [[nodiscard]] NetResult<> send(MessageKind kind, std::string_view bytes, Instant deadline);
  [[nodiscard]] NetResult<> ping(Instant deadline);
  // Sends a close frame without a code, and gives the peer a moment at most to answer it.
  void close();
  // Whether the peer has sent its close frame: it ended the connection in order.
  bool closed_by_peer() const;
  // The subprotocols that the client offered in its handshake, in its order; none for a client.
  const std::vector<std::string>& offered_protocols() const;

 private:
  struct Session;
  explicit WebSocket(std::unique_ptr<Session> session);

  std::unique_ptr<Session> session_;
};

}  // namespace murel
