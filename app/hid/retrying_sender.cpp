#include "app/hid/retrying_sender.h"

#include "app/hid/log.h"

namespace murel {
namespace {

constexpr int kRetries = 2;
constexpr int kRebuildRounds = 2;
constexpr Duration kRecoveryTime = 1500ms;
constexpr Duration kRebuildPause = 50ms;
constexpr size_t kRebuildBudget = 5;
constexpr Duration kRebuildBudgetWindow = 10s;

bool is_retryable(const HidSendOutcome& outcome) {
  return !outcome && outcome.error().kind == HidSendFailure::Kind::retryable;
}

}  // namespace

HidSendOutcome RetryingSender::send(const HidReport& report) {
  const Instant deadline = clock_.now() + kRecoveryTime;
  HidSendOutcome outcome = transport_.send_report(on_phone_.as_sent(report));
  for (int step = 1; step <= kRetries + kRebuildRounds && is_retryable(outcome); ++step) {
    const HidSendFailure cause = outcome.error();
    if (clock_.now() >= deadline) {
      kHidLog.warn("hid send recovery deadline reached accessory_id={} cause={}",
                   report.accessory_id(), cause.message);
      break;
    }
    if (step > kRetries && !spend_rebuild()) {
      kHidLog.warn("hid transport rebuild budget exhausted accessory_id={} cause={}",
                   report.accessory_id(), cause.message);
      break;
    }
    outcome =
        step > kRetries ? rebuild(report, cause, step - kRetries) : retry(report, cause, step);
  }
  return outcome;
}

HidSendOutcome RetryingSender::retry(const HidReport& report, const HidSendFailure& cause,
                                     int attempt) {
  HidSendOutcome outcome = transport_.send_report(on_phone_.as_sent(report));
  if (outcome) {
    kHidLog.info("hid send recovered by retry accessory_id={} attempt={} cause={}",
                 report.accessory_id(), attempt, cause.message);
  }
  return outcome;
}

HidSendOutcome RetryingSender::rebuild(const HidReport& report, const HidSendFailure& cause,
                                       int round) {
  if (!clock_.sleep_for(kRebuildPause)) {
    return fail(cause);
  }
  kHidLog.warn("rebuilding hid transport accessory_id={} round={} cause={}", report.accessory_id(),
               round, cause.message);
  if (const Result<> rebuilt = transport_.recover(); !rebuilt) {
    kHidLog.warn("hid transport rebuild failed: {} accessory_id={} round={}", rebuilt.error(),
                 report.accessory_id(), round);
    return fail(cause);
  }
  // The phone let go of all that the old devices held, whatever the senders still hold.
  on_phone_ = {};
  HidSendOutcome outcome = transport_.send_report(on_phone_.as_sent(report));
  if (outcome) {
    kHidLog.info("hid send recovered by transport rebuild accessory_id={} round={} cause={}",
                 report.accessory_id(), round, cause.message);
  }
  return outcome;
}

bool RetryingSender::spend_rebuild() {
  const Instant now = clock_.now();
  while (!recent_rebuilds_.empty() && now - recent_rebuilds_.front() > kRebuildBudgetWindow) {
    recent_rebuilds_.pop_front();
  }
  recent_rebuilds_.push_back(now);
  return recent_rebuilds_.size() <= kRebuildBudget;
}

}  // namespace murel
