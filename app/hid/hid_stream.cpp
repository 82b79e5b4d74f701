#include "app/hid/hid_stream.h"

#include "app/hid/session_event.h"
#include "base/crypto.h"
#include "host/page.h"

namespace murel {
namespace {

constexpr uint8_t kMagic = 'K';
constexpr uint8_t kVersion = 1;
constexpr size_t kHeaderSize = 4;
// In the order of the frame's kind byte, which counts from 1.
constexpr std::array kFrameKinds{HidReportKind::keyboard, HidReportKind::mouse,
                                 HidReportKind::touch, HidReportKind::pen};

// Any local program can connect. Without the token it gets this long for the handshake and its
// first message together, and this much memory.
constexpr Duration kAdmissionTime = 500ms;
constexpr size_t kMaxMessageSize = 4096;

std::string fresh_token() {
  std::string token = random_uuid();
  std::erase(token, '-');
  return token;
}

bool is_local(const std::optional<Endpoint>& peer) {
  return peer && (peer->address == kLoopbackAddress || peer->address == "::1");
}

}  // namespace

std::optional<HidReport> hid_stream_decode(ByteView message) {
  if (message.size() < kHeaderSize || message[0] != kMagic || message[1] != kVersion ||
      message[2] < 1 || message[2] > kFrameKinds.size() ||
      message[3] != message.size() - kHeaderSize) {
    return std::nullopt;
  }
  return HidReport::from(kFrameKinds[message[2] - 1], message.subspan(kHeaderSize));
}

HidStream::HidStream(uint16_t port, ReportQueue& queue, EventSink& events,
                     const std::atomic<bool>& session_active)
    : endpoint_{fmt::format("ws://{}:{}/hid", kLoopbackAddress, port), fresh_token()},
      queue_(queue),
      events_(events),
      session_active_(session_active) {}

Result<std::unique_ptr<HidStream>> HidStream::start(ReportQueue& queue, EventSink& events,
                                                    const std::atomic<bool>& session_active) {
  NetResult<TcpListener> listener = TcpListener::bind({kLoopbackAddress, 0});
  if (!listener) {
    return fail("hid_stream_bind_failed: {}", listener.error().text);
  }
  std::unique_ptr<HidStream> stream(new HidStream(listener->port(), queue, events, session_active));
  auto admission = WebSocketAdmission::start(std::move(*listener), stream->admission_rules());
  if (!admission) {
    return fail("hid_stream_spawn_failed: {}", admission.error());
  }
  stream->admission_ = std::move(*admission);
  Result<Thread> thread = Thread::start("hid-stream", [&serving = *stream] { serving.serve(); });
  if (!thread) {
    return fail("hid_stream_spawn_failed: {}", thread.error());
  }
  stream->thread_ = std::move(*thread);
  return stream;
}

WebSocketAdmission::Rules HidStream::admission_rules() {
  return {
      .acceptor_name = "hid-accept",
      .handshake_name = "hid-handshake",
      .time = kAdmissionTime,
      .max_message_size = kMaxMessageSize,
      .origin = std::string(Page::kOwnOrigin),
      .may_try = is_local,
      .is_token =
          [this](const WebSocket::Message& first) {
            return constant_time_equal(first.bytes, endpoint_.token);
          },
      .turned_away = [this](WebSocketAdmission::TurnedAway why, const NetError& error,
                            const std::string& peer) { turn_away(why, error, peer); },
      .accept_failed =
          [](const NetError& error) {
            kHidLog.warn("hid stream accept failed e={}", error.text);
            return false;
          },
  };
}

void HidStream::serve() {
  kHidLog.info("hid stream server listening url={}", endpoint_.url);
  while (std::optional<AdmittedClient> client = admission_->next()) {
    kHidLog.info("hid stream writer connected peer={}", client->peer);
    Contacts contacts;
    relay(client->socket, client->peer, contacts);
    let_go(contacts);
    client->socket.close();
    report_disconnection("HID stream disconnected", client->socket.closed_by_peer(), client->peer);
  }
  kHidLog.info("hid stream server exited");
}

void HidStream::turn_away(WebSocketAdmission::TurnedAway why, const NetError& error,
                          const std::string& peer) {
  // The line that tells how many were left out is theirs too.
  constexpr Logger kPeersLog = kHidLog.caused_by_peer();
  if (!turned_away_log_.admit(kPeersLog)) {
    return;
  }
  switch (why) {
    case WebSocketAdmission::TurnedAway::stranger:
      kPeersLog.warn("hid stream rejected non-local peer addr={}", peer);
      break;
    case WebSocketAdmission::TurnedAway::foreign_origin:
      kPeersLog.warn("hid stream refused another web page e={} peer={}", error.text, peer);
      break;
    case WebSocketAdmission::TurnedAway::handshake:
      kPeersLog.warn("hid stream websocket accept failed e={} peer={}", error.text, peer);
      break;
    case WebSocketAdmission::TurnedAway::first_message:
      kPeersLog.warn("hid stream token read failed e={} peer={}", error.text, peer);
      break;
    case WebSocketAdmission::TurnedAway::wrong_first_message:
      kPeersLog.warn("hid stream rejected bad token frame peer={}", peer);
      break;
  }
}

void HidStream::relay(WebSocket& client, const std::string& peer, Contacts& contacts) {
  while (!this_thread::stop_requested()) {
    const NetResult<WebSocket::Message> message = client.read(kNever);
    if (!message) {
      if (message.error().kind == NetError::Kind::system && !this_thread::stop_requested()) {
        kHidLog.warn("hid stream read failed e={} peer={}", message.error().text, peer);
      }
      return;
    }
    if (message->kind != WebSocket::MessageKind::binary) {
      continue;
    }
    const std::optional<HidReport> report = hid_stream_decode(bytes_of(message->bytes));
    if (!report) {
      hid_session_emit(events_, "hid_stream_bad_frame", "Invalid HID stream frame");
      return;
    }
    if (!enqueue(*report, contacts)) {
      report_disconnection("HID stream queue is closed", false, peer);
      return;
    }
  }
}

bool HidStream::enqueue(const HidReport& report, Contacts& contacts) {
  const Instant received = steady_now();
  const ReportQueue::Offered offered = queue_.offer(report, contacts.mask.classify(report));
  if (offered == ReportQueue::Offered::dropped) {
    kHidLog.trace("hid stream dropped touch move under backpressure depth={}", queue_.depth());
  } else if (offered == ReportQueue::Offered::queued) {
    contacts.held.note(report);
    if (kHidLog.enabled(LogLevel::trace)) {
      kHidLog.trace("hid stream enqueued report accessory_id={} elapsed_us={} depth={}",
                    report.accessory_id(), whole_micros(steady_now() - received), queue_.depth());
    }
  }
  return offered != ReportQueue::Offered::closed;
}

// The game must not see a touch, key or button that nobody holds. A stop lets go of everything
// itself.
void HidStream::let_go(Contacts& contacts) {
  if (this_thread::stop_requested()) {
    return;
  }
  for (const HidReport& release : contacts.held.releases()) {
    if (queue_.offer(release, contacts.mask.classify(release)) == ReportQueue::Offered::closed) {
      return;
    }
  }
}

void HidStream::report_disconnection(std::string_view message, bool closed_in_order,
                                     std::string_view peer) {
  if (!session_active_ || this_thread::stop_requested()) {
    return;
  }
  if (closed_in_order) {
    kHidLog.info("hid stream writer closed its connection peer={}", peer);
    hid_session_tell(events_, "hid_stream_disconnected", message);
  } else {
    hid_session_emit(events_, "hid_stream_disconnected", message);
  }
}

}  // namespace murel
