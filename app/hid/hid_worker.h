// The body of the thread that sends a session's reports. It alone uses the transport.
#pragma once

#include "app/hid/pending_reports.h"
#include "app/hid/retrying_sender.h"
#include "app/hid/worker_metrics.h"
#include "app/serial/serial_diag.h"

namespace murel {

class HidWorker {
 public:
  // Without `perf_log` no metrics are kept. Times are read on the queue's clock, which stamps the
  // reports; `clock` is the sender's, for its pauses.
  HidWorker(ReportQueue& queue, HidTransport& transport, SerialDiagnostics& diagnostics,
            TopicLog* perf_log, Clock& clock = real_clock());

  // Until the queue is closed and all in it is sent, or a report cannot be sent.
  [[nodiscard]] HidSendOutcome run();

 private:
  Instant now() const { return queue_.clock().now(); }
  HidSendOutcome gather();
  void shed_what_is_late();
  void pace_lone_move();
  HidSendOutcome send(const QueuedReport& queued);

  ReportQueue& queue_;
  HidTransport& transport_;
  SerialDiagnostics& diagnostics_;
  RetryingSender sender_;
  PendingReports pending_;
  std::optional<HidWorkerMetrics> metrics_;
  std::optional<Instant> last_move_sent_;
  uint64_t taps_dropped_ = 0;
};

}  // namespace murel
