// The host's own commands, by which a page works its window, reaches other pages and opens links.
#pragma once

#include "base/task_pool.h"
#include "host/events.h"
#include "host/invocation.h"
#include "hosted_window.h"

namespace murel {

class Plugins {
 public:
  explicit Plugins(EventSink& events) : events_(events) {}

  // The caller has checked the permission. Window commands act on the calling window.
  void run(HostedWindow& caller, const Invocation& invocation);

 private:
  EventSink& events_;
  // The desktop's shell can take seconds to start a program.
  TaskPool opener_{"murel-opener", 1};
};

}  // namespace murel
