// Admits the clients of a loopback WebSocket server whose first message must be its token. Any
// local program can connect, and one that says nothing must hold up nobody: each connection gets
// its handshake on a thread of its own, side by side with the others, and when all places are
// taken the one that has waited longest gives way to the newcomer. So a client that knows the
// token is admitted within its own handshake's time, however many wait. Any thread may take the
// admitted clients.
#pragma once

#include <condition_variable>
#include <functional>
#include <list>

#include "base/queue.h"
#include "base/thread.h"
#include "pal/web_socket.h"

namespace murel {

struct AdmittedClient {
  WebSocket socket;
  std::string peer;
};

class WebSocketAdmission {
 public:
  enum class TurnedAway { stranger, handshake, first_message, wrong_first_message };

  struct Rules {
    // Of the thread that accepts, and of each handshake's.
    std::string acceptor_name{};
    std::string handshake_name{};
    // For the handshake and the first message together.
    Duration time{};
    size_t max_message_size = 0;
    // A peer that may not is closed before its handshake.
    std::function<bool(const std::optional<Endpoint>& peer)> may_try = [](const auto&) {
      return true;
    };
    std::function<bool(const WebSocket::Message& first)> is_token{};
    // For each connection turned away, also one that gave way, but not once the admission ends.
    // Runs on any of its threads.
    std::function<void(TurnedAway why, const NetError& error, const std::string& peer)>
        turned_away = [](auto, const auto&, const auto&) {};
    // Whether to go on accepting, after a pause.
    std::function<bool(const NetError& error)> accept_failed = [](const auto&) { return true; };
  };

  // Handshakes at once; beyond that the longest waiting gives way.
  static constexpr size_t kPlaces = 16;
  // Admitted clients that nobody has taken yet; beyond that the oldest is let go.
  static constexpr size_t kWaitingClients = 4;

  [[nodiscard]] static Result<std::unique_ptr<WebSocketAdmission>> start(TcpListener listener,
                                                                         Rules rules);
  // Ends every handshake and lets the waiting clients go.
  ~WebSocketAdmission();

  // The oldest admitted client that nobody has taken yet. None when the calling thread is asked to
  // stop, or once accepting has ended and nothing is left to admit.
  std::optional<AdmittedClient> next();

 private:
  struct Handshake {
    uint64_t number = 0;
    bool done = false;
    Thread thread;
  };

  WebSocketAdmission(TcpListener listener, Rules rules);
  void accept_all();
  void admit(TcpStream stream, const std::string& peer, uint64_t number);
  std::optional<AdmittedClient> handshake(TcpStream stream, const std::string& peer);
  void turn_away(TurnedAway why, const NetError& error, const std::string& peer) const;
  // Under the lock: the finished threads, and the one that gives way, for joining outside it.
  std::vector<Thread> make_room();

  TcpListener listener_;
  const Rules rules_;
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::list<Handshake> handshakes_;
  Ring<AdmittedClient> waiting_;
  bool accepting_ = true;
  bool ending_ = false;
  Thread acceptor_;
};

}  // namespace murel
