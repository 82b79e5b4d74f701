#include "app/cursor_link/self_test/sweep_context.h"

#include "base/thread.h"

namespace murel {
namespace {

constexpr size_t kArtifactBufferSize = size_t{8} * 1024;
constexpr Duration kTimeBudget = 90s;

}  // namespace

void PhoneEventChannel::send(CalReport::Body report) {
  const std::lock_guard lock(mutex_);
  reports_.push_back(std::move(report));
  sent_.notify_one();
}

Result<std::optional<CalReport::Body>> PhoneEventChannel::receive(Clock& clock, Instant deadline) {
  std::unique_lock lock(mutex_);
  const bool came = clock.wait_until(sent_, lock, deadline, [this] { return !reports_.empty(); });
  if (this_thread::stop_requested()) {
    return fail("self_test_channel_closed");
  }
  return came ? std::optional(reports_.pop_front()) : std::nullopt;
}

std::optional<CalReport::Body> PhoneEventChannel::try_receive() {
  const std::lock_guard lock(mutex_);
  return reports_.empty() ? std::nullopt : std::optional(reports_.pop_front());
}

ArtifactWriter::ArtifactWriter(File file) : file_(std::move(file), kArtifactBufferSize) {}

Result<> ArtifactWriter::explained(const OsResult<>& outcome) {
  if (!outcome) {
    return fail("artifact_write_failed: {}", outcome.error());
  }
  return {};
}

bool SweepContext::is_cancelled() const {
  return cancel_flag || *session.end_requested || this_thread::stop_requested();
}

bool SweepContext::is_out_of_time() const {
  return link.clock.now() - session.started >= kTimeBudget;
}

}  // namespace murel
