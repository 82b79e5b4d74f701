// Lets the page watch the engine's fingers: a WebSocket server on loopback that sends each snapshot
// to the newest client that offered the token in its handshake or sent it as its first message.
// Any thread may start it.
#pragma once

#include "app/diagnostics/topic_log.h"
#include "app/runtime_engine/trail_snapshot.h"
#include "base/log_rate.h"
#include "base/thread.h"
#include "pal/web_socket_admission.h"

namespace murel::engine {

struct TrailStreamEndpoint {
  std::string url;
  std::string token;

  void describe(Fields& fields) {
    fields.add("url", url);
    fields.add("token", token);
  }
};

class TrailStream {
 public:
  TrailStream(TrailSnapshotSlot& slot, RuntimePerfLog& perf_log)
      : slot_(slot), perf_log_(perf_log) {}

  // The server starts once; later calls answer the same endpoint.
  [[nodiscard]] Result<TrailStreamEndpoint> start();

 private:
  void take_clients(WebSocketAdmission& admission);
  void serve(WebSocket& client, uint64_t generation);
  void flush_metrics(const TimeTally& sent);

  TrailSnapshotSlot& slot_;
  RuntimePerfLog& perf_log_;
  std::mutex mutex_;
  std::optional<TrailStreamEndpoint> endpoint_;
  // Any local program can connect, as often as it likes.
  LogRate turned_away_log_{"connections to the trail stream that were turned away",
                           {.lines = 10, .window = 10s}};
  std::unique_ptr<WebSocketAdmission> admission_;
  Thread acceptor_;
};

}  // namespace murel::engine
