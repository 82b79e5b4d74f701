#include "app/runtime_engine/trail_snapshot.h"

#include <utility>

#include "base/thread.h"

namespace murel::engine {
namespace {

constexpr double kPublishIntervalMs = 16.7;

}  // namespace

void TimeTally::add(Duration duration) {
  ++count;
  total += duration;
  longest = std::max(longest, duration);
}

void TrailSnapshotSlot::attach_client() {
  const std::lock_guard lock(mutex_);
  client_attached_ = true;
  snapshot_.reset();
  counters_ = {};
}

void TrailSnapshotSlot::detach_client() {
  const std::lock_guard lock(mutex_);
  client_attached_ = false;
}

void TrailSnapshotSlot::publish(const TrailSnapshot& snapshot) {
  const Instant start = steady_now();
  const std::lock_guard lock(mutex_);
  if (!client_attached_) {
    return;
  }
  counters_.coalesced += snapshot_ ? 1 : 0;
  snapshot_ = snapshot;
  published_.notify_one();
  counters_.published.add(steady_now() - start);
}

std::optional<TrailSnapshot> TrailSnapshotSlot::take(Instant deadline) {
  std::unique_lock lock(mutex_);
  this_thread::wait_until(published_, lock, deadline, [this] { return snapshot_.has_value(); });
  return std::exchange(snapshot_, std::nullopt);
}

TrailSnapshotSlot::Counters TrailSnapshotSlot::take_counters() {
  const std::lock_guard lock(mutex_);
  return std::exchange(counters_, {});
}

void TrailRecorder::finger_changed(Slot slot, std::optional<Position> point) {
  latest_.fingers[slot] = point;
  dirty_ = true;
}

std::optional<double> TrailRecorder::next_publication_ms() const {
  return dirty_ ? std::optional(latest_.timestamp_ms + kPublishIntervalMs) : std::nullopt;
}

void TrailRecorder::publish_if_due(double now_ms) {
  if (const auto due = next_publication_ms(); due && now_ms >= *due) {
    dirty_ = false;
    latest_.timestamp_ms = now_ms;
    slot_.publish(latest_);
  }
}

}  // namespace murel::engine
