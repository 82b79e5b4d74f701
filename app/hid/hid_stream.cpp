#include "app/hid/hid_stream.h"

#include "app/hid/session_event.h"
#include "base/crypto.h"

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

HidStream::HidStream(TcpListener listener, ReportQueue& queue, EventSink& events,
                     const std::atomic<bool>& session_active)
    : listener_(std::move(listener)),
      endpoint_{fmt::format("ws://{}:{}/hid", kLoopbackAddress, listener_.port()), fresh_token()},
      queue_(queue),
      events_(events),
      session_active_(session_active) {}

Result<std::unique_ptr<HidStream>> HidStream::start(ReportQueue& queue, EventSink& events,
                                                    const std::atomic<bool>& session_active) {
  NetResult<TcpListener> listener = TcpListener::bind({kLoopbackAddress, 0});
  if (!listener) {
    return fail("hid_stream_bind_failed: {}", listener.error().text);
  }
  std::unique_ptr<HidStream> stream(
      new HidStream(std::move(*listener), queue, events, session_active));
  Result<Thread> thread = Thread::start("hid-stream", [&serving = *stream] { serving.serve(); });
  if (!thread) {
    return fail("hid_stream_spawn_failed: {}", thread.error());
  }
  stream->thread_ = std::move(*thread);
  return stream;
}

void HidStream::serve() {
  kHidLog.info("hid stream server listening url={}", endpoint_.url);
  while (!this_thread::stop_requested()) {
    NetResult<TcpStream> accepted = listener_.accept();
    if (!accepted) {
      if (!this_thread::stop_requested()) {
        kHidLog.warn("hid stream accept failed e={}", accepted.error().text);
      }
      break;
    }
    const std::optional<Endpoint> address = accepted->peer();
    const std::string peer = address ? address->text() : "unknown";
    if (!is_local(address)) {
      if (turned_away_log_.admit(kHidLog)) {
        kHidLog.warn("hid stream rejected non-local peer addr={}", peer);
      }
    } else if (std::optional<WebSocket> client = admit(std::move(*accepted), peer)) {
      kHidLog.info("hid stream writer connected peer={}", peer);
      Contacts contacts;
      relay(*client, peer, contacts);
      lift(contacts);
      client->close();
      report_disconnection("HID stream disconnected");
    }
  }
  kHidLog.info("hid stream server exited");
}

std::optional<WebSocket> HidStream::admit(TcpStream client, const std::string& peer) {
  const Instant deadline = deadline_after(kAdmissionTime);
  NetResult<WebSocket> socket = WebSocket::accept(std::move(client), kMaxMessageSize, deadline);
  if (!socket) {
    turn_away(socket.error(), "websocket accept", peer);
    return std::nullopt;
  }
  const NetResult<WebSocket::Message> first = socket->read(deadline);
  if (!first) {
    turn_away(first.error(), "token read", peer);
    return std::nullopt;
  }
  if (!constant_time_equal(first->bytes, endpoint_.token)) {
    if (turned_away_log_.admit(kHidLog)) {
      kHidLog.warn("hid stream rejected bad token frame peer={}", peer);
    }
    socket->close();
    return std::nullopt;
  }
  return std::move(*socket);
}

void HidStream::turn_away(const NetError& error, std::string_view what, std::string_view peer) {
  if (!this_thread::stop_requested() && turned_away_log_.admit(kHidLog)) {
    kHidLog.warn("hid stream {} failed e={} peer={}", what, error.text, peer);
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
      report_disconnection("HID stream queue is closed");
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

// The game must not see a touch that nobody holds. A stop lifts everything itself.
void HidStream::lift(Contacts& contacts) {
  if (this_thread::stop_requested()) {
    return;
  }
  for (const HidReport& lift : contacts.held.lifts()) {
    if (queue_.offer(lift, contacts.mask.classify(lift)) == ReportQueue::Offered::closed) {
      return;
    }
  }
}

void HidStream::report_disconnection(std::string_view message) {
  if (session_active_ && !this_thread::stop_requested()) {
    hid_session_emit(events_, "hid_stream_disconnected", message);
  }
}

}  // namespace murel
