#include "app/runtime_engine/trail_stream.h"

#include <utility>

#include "app/runtime_engine/log.h"
#include "base/crypto.h"
#include "host/page.h"

namespace murel::engine {
namespace {

// For the handshake and the token together.
constexpr Duration kAdmissionTime = 2s;
constexpr size_t kMaxFirstMessage = 1024;
constexpr Duration kSendTime = 2s;
constexpr Duration kPingInterval = 200ms;
constexpr Duration kMetricsInterval = 1s;
// Between two frames. A client that keeps sending must not keep them from going out.
constexpr int kMessagesHeardPerPass = 16;

WebSocketAdmission::Rules admission_rules(const std::string& token, LogRate& log_rate) {
  return {
      .acceptor_name = "trail-accept",
      .handshake_name = "trail-handshake",
      .time = kAdmissionTime,
      .max_message_size = kMaxFirstMessage,
      .origin = std::string(Page::kOwnOrigin),
      .is_token =
          [token](const WebSocket::Message& first) {
            return first.kind == WebSocket::MessageKind::text &&
                   constant_time_equal(first.bytes, token);
          },
      .turned_away =
          [&log_rate](WebSocketAdmission::TurnedAway why, const NetError& error,
                      const std::string& /*peer*/) {
            // The line that tells how many were left out is theirs too.
            constexpr Logger kPeersLog = kLog.caused_by_peer();
            if (why == WebSocketAdmission::TurnedAway::foreign_origin &&
                log_rate.admit(kPeersLog)) {
              kPeersLog.warn("trail stream refused another web page e={}", error.text);
            } else if (why == WebSocketAdmission::TurnedAway::handshake &&
                       log_rate.admit(kPeersLog)) {
              kPeersLog.warn("trail stream websocket accept failed e={}", error.text);
            }
          },
  };
}

// The client has nothing to say after its token, but only reading sees and answers its close.
NetResult<> hear_out(WebSocket& client) {
  for (int heard = 0; heard < kMessagesHeardPerPass; ++heard) {
    const NetResult<WebSocket::Message> message = client.read(steady_now());
    if (!message) {
      return message.error().kind == NetError::Kind::timed_out ? NetResult<>{}
                                                               : fail(message.error());
    }
  }
  return {};
}

std::string frame_text(const TrailSnapshot& snapshot) {
  Json fingers = Json::array();
  for (size_t slot = 0; slot < kFingerCount; ++slot) {
    if (const std::optional<Position>& point = snapshot.fingers[slot]) {
      fingers.push_back(Json::array({static_cast<double>(slot), 1.0, point->x, point->y}));
    }
  }
  return Json::object({{"fingers", fingers}, {"timestampMs", snapshot.timestamp_ms}}).dump();
}

Json counter_metric(uint64_t count) {
  return Json::object({{"count", count}, {"total", count}, {"avg", 0.0}, {"max", 0.0}});
}

Json time_metric(const TimeTally& tally) {
  const double total = as_millis(tally.total);
  return Json::object({{"count", tally.count},
                       {"total", total},
                       {"avg", tally.count > 0 ? total / static_cast<double>(tally.count) : 0.0},
                       {"max", as_millis(tally.longest)}});
}

}  // namespace

Result<TrailStreamEndpoint> TrailStream::start() {
  const std::lock_guard lock(mutex_);
  if (endpoint_) {
    return *endpoint_;
  }
  NetResult<TcpListener> bound = TcpListener::bind({kLoopbackAddress, 0});
  if (!bound) {
    return fail("bind trail stream socket: {}", bound.error().text);
  }
  TrailStreamEndpoint endpoint{fmt::format("ws://{}:{}/trails", kLoopbackAddress, bound->port()),
                               random_uuid()};
  std::erase(endpoint.token, '-');
  auto admission = WebSocketAdmission::start(std::move(*bound),
                                             admission_rules(endpoint.token, turned_away_log_));
  if (!admission) {
    return fail("spawn trail stream thread: {}", admission.error());
  }
  Result<Thread> acceptor =
      Thread::start("murel-trail-stream", [this, &taking = **admission] { take_clients(taking); });
  if (!acceptor) {
    return fail("spawn trail stream thread: {}", acceptor.error());
  }
  admission_ = std::move(*admission);
  acceptor_ = std::move(*acceptor);
  kLog.info("trail stream listening url={}", endpoint.url);
  endpoint_ = endpoint;
  return endpoint;
}

void TrailStream::take_clients(WebSocketAdmission& admission) {
  Thread sender;
  uint64_t generation = 0;
  while (std::optional<AdmittedClient> admitted = admission.next()) {
    sender.stop_and_join();
    Result<Thread> started =
        Thread::start("murel-trail-cast",
                      [this, client = std::make_shared<WebSocket>(std::move(admitted->socket)),
                       number = ++generation] { serve(*client, number); });
    if (started) {
      sender = std::move(*started);
    } else {
      kLog.warn("spawn trail broadcaster failed e={}", started.error());
    }
  }
}

void TrailStream::serve(WebSocket& client, uint64_t generation) {
  slot_.attach_client();
  kLog.info("trail stream client connected generation={}", generation);
  TimeTally sent;
  Instant next_flush = steady_now();
  NetResult<> outcome;
  while (outcome) {
    const std::optional<TrailSnapshot> snapshot = slot_.take(deadline_after(kPingInterval));
    if (this_thread::stop_requested()) {
      break;
    }
    if (outcome = hear_out(client); !outcome) {
      break;
    }
    const Instant start = steady_now();
    if (!snapshot) {
      outcome = client.ping(start + kSendTime);
    } else {
      outcome = client.send(WebSocket::MessageKind::text, frame_text(*snapshot), start + kSendTime);
      sent.add(steady_now() - start);
    }
    if (start >= next_flush) {
      flush_metrics(std::exchange(sent, {}));
      next_flush = start + kMetricsInterval;
    }
  }
  if (!outcome && (outcome.error().kind == NetError::Kind::timed_out ||
                   outcome.error().kind == NetError::Kind::system)) {
    kLog.warn("trail stream send failed e={}", outcome.error().text);
  }
  slot_.detach_client();
  flush_metrics(sent);
  client.close();
  kLog.info("trail stream client disconnected generation={}", generation);
}

void TrailStream::flush_metrics(const TimeTally& sent) {
  const auto [published, coalesced] = slot_.take_counters();
  if (published.count == 0 && sent.count == 0) {
    return;
  }
  const Json metrics = Json::object({{"engine.trails.publish", counter_metric(published.count)},
                                     {"engine.trails.publish.ms", time_metric(published)},
                                     {"engine.trails.coalesced", counter_metric(coalesced)},
                                     {"engine.trails.sent", counter_metric(sent.count)},
                                     {"engine.trails.send.ms", time_metric(sent)}});
  const Json line =
      Json::object({{"kind", "runtime-perf"}, {"metrics", metrics}, {"ts", perf_log_timestamp()}});
  if (const Result<std::string> appended = perf_log_.append(line.dump()); !appended) {
    kLog.trace("append trail stream perf failed e={}", appended.error());
  }
}

}  // namespace murel::engine
