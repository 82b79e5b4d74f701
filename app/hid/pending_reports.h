// The reports that the worker has taken and not yet sent, in order. Each new one is merged into the
// last where nothing is lost by it, so a slow transport gets the newest position, not a backlog.
// What has waited too long can be shed, as far as the phone loses nothing that it would still show.
#pragma once

#include <vector>

#include "app/hid/report_queue.h"

namespace murel {

class PendingReports {
 public:
  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  bool is_lone_move() const;

  void add(const QueuedReport& report);
  // Of the first report; zero when none is pending.
  Duration front_wait(Instant now) const;
  // Drops every whole tap whose down was queued longer than `longest` ago, that is the down and the
  // up of a contact with no other report of that contact between, and every such move that a later
  // move of its contact replaces. Answers the taps dropped.
  size_t shed(Instant now, Duration longest);
  // Mouse motion comes out in steps that fit a report; the rest stays at the front.
  QueuedReport take_next(Instant now);

 private:
  struct Entry {
    QueuedReport queued;
    // Of a mouse report: the summed x, y, wheel and pan.
    std::array<int64_t, 4> motion{};
  };

  static bool coalesce(Entry& last, const Entry& next);

  Ring<Entry> entries_;
  // Kept so that shedding does not allocate each time.
  std::vector<size_t> following_;
  std::vector<bool> dropped_;
};

}  // namespace murel
