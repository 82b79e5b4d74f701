// Admits the clients of a loopback WebSocket server whose first message must be its token.
//
// Any local program can connect, and one that says nothing must hold up nobody. So each connection
// has its handshake on a thread of its own, beside the others.
//
// When all places are taken, a newcomer takes the place of the connection that has waited longest
// in its handshake. Only a connection whose thread has read what had come and found the handshake
// unfinished gives way. While none has been found so, the newcomer waits.
//
// A connection whose handshake is done, and that owes only its token, gives way to no connection in
// its handshake. It gives way only to a newer one that owes its token.
//
// So a flood of connections that never finish a handshake, however fast, cannot keep out a client
// that sends its handshake at once and its token later. A flood of whole handshakes that never send
// a token can. So the page's own client proves in its handshake that it knows the token. It is
// admitted there and owes nothing.
//
// A handshake from a web page other than the application's own is refused before it takes a token
// place. Any thread may take the admitted clients.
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
  enum class TurnedAway { stranger, foreign_origin, handshake, first_message, wrong_first_message };

  // A client that offers the subprotocols kProtocol and kTokenProtocolPrefix + token is admitted
  // at its handshake, whose answer names kProtocol. The token goes no further than the check.
  static constexpr std::string_view kProtocol = "murel.stream";
  static constexpr std::string_view kTokenProtocolPrefix = "murel.token.";

  struct Rules {
    // Of the thread that accepts, and of each handshake's.
    std::string acceptor_name{};
    std::string handshake_name{};
    // For the handshake and the first message together.
    Duration time{};
    size_t max_message_size = 0;
    // Of the application's own page; a handshake that names another is refused.
    std::string origin{};
    // A peer that may not is closed before its handshake.
    std::function<bool(const std::optional<Endpoint>& peer)> may_try = [](const auto&) {
      return true;
    };
    // Also asked of a token offered in the handshake, as a text message.
    std::function<bool(const WebSocket::Message& first)> is_token{};
    // For each connection turned away, also one that gave way, but not once the admission ends.
    // Runs on any of its threads.
    std::function<void(TurnedAway why, const NetError& error, const std::string& peer)>
        turned_away = [](auto, const auto&, const auto&) {};
    // Whether to go on accepting, after a pause.
    std::function<bool(const NetError& error)> accept_failed = [](const auto&) { return true; };
  };

  // Connections at once, before their token; beyond that the longest waiting in its handshake
  // gives way.
  static constexpr size_t kPlaces = 16;
  // Of those, the ones past their handshake that wait for their token; beyond that the longest
  // waiting of them gives way. A client admitted at its handshake takes none.
  static constexpr size_t kTokenPlaces = 4;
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
  enum class Stage { handshake, token, done };
  struct Handshake {
    uint64_t number = 0;
    Stage stage = Stage::handshake;
    // Asked to stop, and no longer holding a place.
    bool giving_way = false;
    // Its thread has read what had come of the handshake, and found it unfinished. Until then the
    // connection has not been slow, however long a busy machine takes to run the thread or to read
    // what it sent at once, and gives way to nobody.
    bool waits_for_peer = false;
    Thread thread;

    bool holds_place() const { return stage != Stage::done && !giving_way; }
    bool holds_place_in(Stage at) const { return stage == at && holds_place(); }
    bool may_give_way() const { return holds_place_in(Stage::handshake) && waits_for_peer; }
  };

  WebSocketAdmission(TcpListener listener, Rules rules);
  void accept_all();
  void admit(TcpStream stream, const std::string& peer, uint64_t number);
  std::optional<AdmittedClient> handshake(TcpStream stream, const std::string& peer,
                                          uint64_t number);
  // Whether the client proved in its handshake that it knows the token.
  bool offered_token(const WebSocket& socket) const;
  // From the handshake's own thread, once only its token is owed: it holds a token place from now
  // on, and the one that has held one longest gives way when there are too many.
  void take_token_place(uint64_t number);
  void end_handshake(uint64_t number, std::optional<AdmittedClient> client);
  void turn_away(TurnedAway why, const NetError& error, const std::string& peer) const;
  // From the handshake's own thread, once its request has proved unfinished.
  void note_waiting_for_peer(uint64_t number);
  // Under the lock.
  size_t places_held() const;
  // Under the lock: whether a place is free, or one may give way to a newcomer.
  bool room_can_be_made() const;
  // Under the lock, once room can be made: the finished threads, and the one that gives way to a
  // newcomer, for joining outside it. Only one in its handshake that waits for its peer may give
  // way, and room can be made only while one such holds a place, when all are held.
  void make_room(std::vector<Thread>& ended);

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
