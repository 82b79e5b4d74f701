#include "pal/web_socket_admission.h"

#include <algorithm>
#include <utility>

namespace murel {
namespace {

// A listener out of descriptors would otherwise fail again at once.
constexpr Duration kPauseAfterAcceptError = 50ms;

const NetError kGaveWay{NetError::Kind::stopped, "gave way to a newer connection"};

}  // namespace

WebSocketAdmission::WebSocketAdmission(TcpListener listener, Rules rules)
    : listener_(std::move(listener)), rules_(std::move(rules)) {}

Result<std::unique_ptr<WebSocketAdmission>> WebSocketAdmission::start(TcpListener listener,
                                                                      Rules rules) {
  std::unique_ptr<WebSocketAdmission> admission(
      new WebSocketAdmission(std::move(listener), std::move(rules)));
  Result<Thread> acceptor = Thread::start(admission->rules_.acceptor_name,
                                          [&accepting = *admission] { accepting.accept_all(); });
  MUREL_TRY(acceptor);
  admission->acceptor_ = std::move(*acceptor);
  return admission;
}

WebSocketAdmission::~WebSocketAdmission() {
  std::list<Handshake> handshakes;
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
    handshakes = std::move(handshakes_);
    waiting_.clear();
  }
  changed_.notify_all();
  acceptor_.stop_and_join();
  for (Handshake& handshake : handshakes) {
    handshake.thread.stop_and_join();
  }
}

std::optional<AdmittedClient> WebSocketAdmission::next() {
  std::unique_lock lock(mutex_);
  const auto ready = [this] {
    return !waiting_.empty() ||
           (!accepting_ && std::ranges::all_of(handshakes_, [](const Handshake& handshake) {
             return handshake.stage == Stage::done;
           }));
  };
  if (!this_thread::wait_until(changed_, lock, kNever, ready) || waiting_.empty()) {
    return std::nullopt;
  }
  return waiting_.pop_front();
}

void WebSocketAdmission::accept_all() {
  uint64_t accepted_count = 0;
  while (!this_thread::stop_requested()) {
    NetResult<TcpStream> accepted = listener_.accept();
    if (!accepted) {
      if (this_thread::stop_requested() || !rules_.accept_failed(accepted.error())) {
        break;
      }
      this_thread::sleep_for(kPauseAfterAcceptError);
      continue;
    }
    const std::optional<Endpoint> address = accepted->peer();
    const std::string peer = address ? address->text() : "unknown";
    if (!rules_.may_try(address)) {
      turn_away(TurnedAway::stranger, {NetError::Kind::system, "not a local peer"}, peer);
      continue;
    }
    admit(std::move(*accepted), peer, ++accepted_count);
  }
  {
    const std::lock_guard lock(mutex_);
    accepting_ = false;
  }
  changed_.notify_all();
}

void WebSocketAdmission::admit(TcpStream stream, const std::string& peer, uint64_t number) {
  // Joined once the lock is let go, which the threads take as they end.
  std::vector<Thread> ended;
  std::unique_lock lock(mutex_);
  // While every place holds a connection that has not been found waiting for its peer, the ones
  // behind this wait in the system's queue of connections, as on a machine too busy to take them.
  if (!this_thread::wait_until(changed_, lock, kNever,
                               [this] { return ending_ || room_can_be_made(); }) ||
      ending_) {
    return;
  }
  make_room(ended);
  auto held = std::make_shared<TcpStream>(std::move(stream));
  Result<Thread> thread = Thread::start(rules_.handshake_name, [this, held, peer, number] {
    end_handshake(number, handshake(std::move(*held), peer, number));
  });
  // Without a thread, the connection closes with the last hold on it; its peer may try again.
  if (thread) {
    handshakes_.push_back({.number = number, .thread = std::move(*thread)});
  }
}

bool WebSocketAdmission::offered_token(const WebSocket& socket) const {
  const std::vector<std::string>& offered = socket.offered_protocols();
  const bool names_protocol = std::ranges::find(offered, kProtocol) != offered.end();
  return names_protocol && std::ranges::any_of(offered, [this](std::string_view protocol) {
           return protocol.starts_with(kTokenProtocolPrefix) &&
                  rules_.is_token({WebSocket::MessageKind::text,
                                   std::string(protocol.substr(kTokenProtocolPrefix.size()))});
         });
}

void WebSocketAdmission::take_token_place(uint64_t number) {
  const std::lock_guard lock(mutex_);
  const auto own = std::ranges::find(handshakes_, number, &Handshake::number);
  if (own == handshakes_.end() || own->giving_way) {
    return;
  }
  own->stage = Stage::token;
  const auto waiting_for_token = std::ranges::count_if(
      handshakes_, [](const Handshake& other) { return other.holds_place_in(Stage::token); });
  if (std::cmp_greater(waiting_for_token, kTokenPlaces)) {
    // Left for the acceptor to join, once it has ended.
    const auto oldest = std::ranges::find_if(
        handshakes_, [](const Handshake& other) { return other.holds_place_in(Stage::token); });
    oldest->giving_way = true;
    oldest->thread.request_stop();
  }
}

void WebSocketAdmission::end_handshake(uint64_t number, std::optional<AdmittedClient> client) {
  const std::lock_guard lock(mutex_);
  const auto own = std::ranges::find(handshakes_, number, &Handshake::number);
  if (own != handshakes_.end()) {
    own->stage = Stage::done;
  }
  if (client && !ending_) {
    if (waiting_.size() >= kWaitingClients) {
      waiting_.pop_front();
    }
    waiting_.push_back(std::move(*client));
  }
  changed_.notify_all();
}

void WebSocketAdmission::note_waiting_for_peer(uint64_t number) {
  const std::lock_guard lock(mutex_);
  const auto own = std::ranges::find(handshakes_, number, &Handshake::number);
  if (own != handshakes_.end()) {
    own->waits_for_peer = true;
  }
  changed_.notify_all();
}

size_t WebSocketAdmission::places_held() const {
  return std::ranges::count_if(handshakes_, &Handshake::holds_place);
}

bool WebSocketAdmission::room_can_be_made() const {
  return places_held() < kPlaces || std::ranges::any_of(handshakes_, &Handshake::may_give_way);
}

void WebSocketAdmission::make_room(std::vector<Thread>& ended) {
  for (auto handshake = handshakes_.begin(); handshake != handshakes_.end();) {
    if (handshake->stage == Stage::done) {
      ended.push_back(std::move(handshake->thread));
      handshake = handshakes_.erase(handshake);
    } else {
      ++handshake;
    }
  }
  if (places_held() < kPlaces) {
    return;
  }
  // All are held, so room can be made only because one may give way: in its handshake, which its
  // thread has found unfinished. A client that sends its handshake at once is never found so,
  // however long a busy machine takes to read it. Fewer places wait for a token than there are, so
  // one is always in its handshake.
  const auto oldest = std::ranges::find_if(handshakes_, &Handshake::may_give_way);
  oldest->thread.request_stop();
  ended.push_back(std::move(oldest->thread));
  handshakes_.erase(oldest);
}

std::optional<AdmittedClient> WebSocketAdmission::handshake(TcpStream stream,
                                                            const std::string& peer,
                                                            uint64_t number) {
  const Instant deadline = deadline_after(rules_.time);
  NetResult<WebSocket> socket = WebSocket::accept(
      std::move(stream),
      {.max_message_size = rules_.max_message_size,
       .origin = rules_.origin,
       .protocol = std::string(kProtocol),
       .on_request_unfinished = [this, number] { note_waiting_for_peer(number); }},
      deadline);
  if (!socket) {
    turn_away(socket.error().kind == NetError::Kind::refused ? TurnedAway::foreign_origin
                                                             : TurnedAway::handshake,
              socket.error(), peer);
    return std::nullopt;
  }
  if (offered_token(*socket)) {
    return AdmittedClient{std::move(*socket), peer};
  }
  take_token_place(number);
  const NetResult<WebSocket::Message> first = socket->read(deadline);
  if (!first) {
    turn_away(TurnedAway::first_message, first.error(), peer);
    return std::nullopt;
  }
  if (!rules_.is_token(*first)) {
    turn_away(TurnedAway::wrong_first_message, {NetError::Kind::protocol, "not the token"}, peer);
    socket->close();
    return std::nullopt;
  }
  return AdmittedClient{std::move(*socket), peer};
}

void WebSocketAdmission::turn_away(TurnedAway why, const NetError& error,
                                   const std::string& peer) const {
  {
    const std::lock_guard lock(mutex_);
    if (ending_) {
      return;
    }
  }
  rules_.turned_away(why, error.kind == NetError::Kind::stopped ? kGaveWay : error, peer);
}

}  // namespace murel
