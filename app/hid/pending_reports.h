// The reports that the worker has taken and not yet sent, in order. Each new one is merged into the
// last where nothing is lost by it, so a slow transport gets the newest position, not a backlog.
#pragma once

#include "app/hid/report_queue.h"

namespace murel {

class PendingReports {
 public:
  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  bool is_lone_move() const;

  void add(const QueuedReport& report);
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
};

}  // namespace murel
