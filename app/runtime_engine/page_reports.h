// The engine's events for the play window. Each reports a state, so in a flood of them only the
// latest of each kind has to arrive. Engine thread only.
#pragma once

#include <map>

#include "app/runtime_engine/allowance.h"
#include "app/runtime_engine/rt.h"
#include "host/events.h"

namespace murel::engine {

class PageReports {
 public:
  PageReports(EventSink& events, Rt& rt) : events_(events), rt_(rt) {}
  ~PageReports() { flush(); }

  // `event` is a literal.
  void report(std::string_view event, Json payload);

 private:
  void flush();

  EventSink& events_;
  Rt& rt_;
  Allowance allowance_{64, 0.25};
  std::map<std::string_view, Json> held_back_;
  Timer flush_timer_{rt_};
};

}  // namespace murel::engine
