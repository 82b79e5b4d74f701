// The phone's side of the engine: applies touch reports, and throws std::logic_error at one that a
// phone could not make sense of.
#pragma once

#include <map>

#include "app/runtime_engine/engine_sinks.h"

namespace murel::test {

class TouchScreen {
 public:
  enum class Change { down, move, up, none };

  Change apply(const TouchReport& report);
  // The last report of each finger that is down, by contact id.
  const std::map<int, TouchReport>& fingers_down() const { return fingers_; }

 private:
  std::map<int, TouchReport> fingers_;
};

}  // namespace murel::test
