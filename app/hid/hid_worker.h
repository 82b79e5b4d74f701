// The body of the thread that sends a session's reports. It alone uses the transport.
#pragma once

#include "app/hid/pending_reports.h"
#include "app/hid/retrying_sender.h"
#include "app/hid/worker_metrics.h"
#include "app/serial/serial_diag.h"

namespace murel {

class HidWorker {
 public:
  // Without `perf_log` no metrics are kept.
  HidWorker(ReportQueue& queue, HidTransport& transport, SerialDiagnostics& diagnostics,
            TopicLog* perf_log, Clock& clock = real_clock());

  // Until the queue is closed and all in it is sent, or a report cannot be sent.
  [[nodiscard]] HidSendOutcome run();

 private:
  HidSendOutcome gather();
  void pace_lone_move();
  HidSendOutcome send(const QueuedReport& queued);

  ReportQueue& queue_;
  HidTransport& transport_;
  SerialDiagnostics& diagnostics_;
  RetryingSender sender_;
  PendingReports pending_;
  std::optional<HidWorkerMetrics> metrics_;
  std::optional<Instant> last_move_sent_;
};

}  // namespace murel
