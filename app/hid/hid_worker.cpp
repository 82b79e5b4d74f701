#include "app/hid/hid_worker.h"

#include "app/hid/log.h"
#include "pal/precise_timer.h"

namespace murel {
namespace {

// How soon a link that went while the session was idle is noticed.
constexpr Duration kLinkCheckInterval = 200ms;
// How long a report may wait while there are whole taps to drop in its place, so that a transport
// that takes fewer reports than the engine makes is never more than this behind the player, and a
// stop's lifts come this soon.
constexpr Duration kLongestWait = 50ms;

Egress egress_of(const QueuedReport& queued) {
  switch (queued.report.kind()) {
    case HidReportKind::keyboard: return Egress::keyboard;
    case HidReportKind::mouse: return Egress::mouse;
    case HidReportKind::pen: return Egress::pen;
    case HidReportKind::touch: break;
  }
  return queued.touch_class == TouchClass::move ? Egress::touch_move : Egress::touch_edge;
}

}  // namespace

HidWorker::HidWorker(ReportQueue& queue, HidTransport& transport, SerialDiagnostics& diagnostics,
                     TopicLog* perf_log, Clock& clock)
    : queue_(queue), transport_(transport), diagnostics_(diagnostics), sender_(transport, clock) {
  if (perf_log != nullptr) {
    metrics_.emplace(queue, *perf_log);
  }
}

HidSendOutcome HidWorker::run() {
  // Moves are paced two milliseconds apart.
  const TimerResolution resolution;
  HidSendOutcome outcome;
  while (outcome && (outcome = gather()) && !pending_.empty()) {
    shed_what_is_late();
    if (!pending_.empty()) {
      pace_lone_move();
      outcome = send(pending_.take_next(now()));
    }
  }
  if (metrics_) {
    metrics_->flush(now());
  }
  if (taps_dropped_ > 0) {
    kHidLog.info("hid worker dropped taps that the phone could not take in time count={}",
                 taps_dropped_);
  }
  return outcome;
}

// Takes all that has come, so that it is merged before the next report goes out. Leaves nothing
// pending once the queue is closed and empty. While it waits for a report, it asks now and then
// whether the link still stands, so that the player hears at once of a board pulled out.
HidSendOutcome HidWorker::gather() {
  while (pending_.empty()) {
    if (std::optional<QueuedReport> next = queue_.take(now() + kLinkCheckInterval)) {
      pending_.add(*next);
    } else if (queue_.is_closed()) {
      // A report may have come after the wait ended and before the queue was closed.
      std::optional<QueuedReport> last = queue_.try_take();
      if (!last) {
        return {};
      }
      pending_.add(*last);
    } else {
      MUREL_TRY(transport_.check_link());
    }
  }
  for (std::optional<QueuedReport> next = queue_.try_take(); next; next = queue_.try_take()) {
    pending_.add(*next);
  }
  return {};
}

// A newer move takes the held one's place; anything else, and the queue's closing, ends the wait.
void HidWorker::pace_lone_move() {
  if (!last_move_sent_ || !pending_.is_lone_move()) {
    return;
  }
  const Instant deadline = *last_move_sent_ + transport_.min_interval();
  while (pending_.is_lone_move() && now() < deadline) {
    const std::optional<QueuedReport> next = queue_.take(deadline);
    if (!next) {
      break;
    }
    pending_.add(*next);
  }
}

void HidWorker::shed_what_is_late() {
  const Instant at = now();
  if (pending_.front_wait(at) > kLongestWait) {
    const size_t taps = pending_.shed(at, kLongestWait);
    taps_dropped_ += taps;
    if (metrics_) {
      metrics_->count_dropped_taps(taps);
    }
  }
}

HidSendOutcome HidWorker::send(const QueuedReport& queued) {
  const Instant start = now();
  HidSendOutcome outcome = sender_.send(queued.report);
  const Instant end = now();
  if (metrics_) {
    metrics_->account(queued, start - queued.enqueued_at, end - start);
  }
  MUREL_TRY(outcome);

  diagnostics_.count_sent(egress_of(queued));
  if (queued.touch_class == TouchClass::move) {
    last_move_sent_ = end;
  }
  if (kHidLog.enabled(LogLevel::trace)) {
    kHidLog.trace("hid worker sent report accessory_id={} depth={} elapsed_us={}",
                  queued.report.accessory_id(), queue_.depth() + pending_.size(),
                  whole_micros(end - start));
  }
  if (metrics_) {
    metrics_->flush_if_due(end);
  }
  return {};
}

}  // namespace murel
