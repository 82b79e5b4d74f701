// How the engine's fingers reach the trail stream's sender.
#pragma once

#include <condition_variable>
#include <mutex>

#include "app/runtime_engine/fingers.h"
#include "base/time.h"

namespace murel::engine {

struct TrailSnapshot {
  // By slot, in percent and before orientation; none for a finger that is up.
  std::array<std::optional<Position>, kFingerCount> fingers{};
  // On the engine's clock.
  double timestamp_ms = 0;
};

struct TimeTally {
  uint64_t count = 0;
  Duration total{};
  Duration longest{};

  void add(Duration duration);
};

// Holds only the latest snapshot, so a slow client sees the present and not a backlog. Any thread
// may use it.
class TrailSnapshotSlot {
 public:
  struct Counters {
    TimeTally published;
    // Replaced before the sender took them.
    uint64_t coalesced = 0;
  };

  // Starts afresh. Without a client, what is published is dropped.
  void attach_client();
  void detach_client();

  void publish(const TrailSnapshot& snapshot);
  // None at the deadline, or when the thread is asked to stop.
  std::optional<TrailSnapshot> take(Instant deadline);
  Counters take_counters();

 private:
  std::mutex mutex_;
  std::condition_variable_any published_;
  bool client_attached_ = false;
  std::optional<TrailSnapshot> snapshot_;
  Counters counters_;
};

// Watches the fingers, and publishes them about sixty times a second while they change. Engine
// thread only.
class TrailRecorder final : public FingerObserver {
 public:
  explicit TrailRecorder(TrailSnapshotSlot& slot) : slot_(slot) {}

  void finger_changed(Slot slot, std::optional<Position> point) override;
  // None while there is nothing new.
  std::optional<double> next_publication_ms() const;
  void publish_if_due(double now_ms);

 private:
  TrailSnapshotSlot& slot_;
  TrailSnapshot latest_;
  bool dirty_ = false;
};

}  // namespace murel::engine
