// Stands between the engine and a swipe, macro or recoil mapper, and applies each shortcut's
// trigger type. Engine thread only.
//
//   Sync    the edges pass as they come
//   Short   a key that was held briefly gives a press at its release, which lasts as long again
//   Long    the press passes once the key has been held for a while
#pragma once

#include <map>
#include <vector>

#include "app/runtime_engine/mappers/mapper.h"

namespace murel::engine {

class Trigger {
 public:
  Trigger(const std::vector<Shortcut>& shortcuts, Mapper& mapper, Rt& rt);

  // An edge that the mapper causes while it is handling one from here is skipped: that is what
  // ends a macro which presses its own key.
  void edge(const std::string& identity_text, Edge edge);
  // Forgets the keys that are down. A short press that has begun still gets its release.
  void reset();

 private:
  struct Binding {
    explicit Binding(Rt& rt) : long_timer(rt) {}

    std::vector<Shortcut> shortcuts;
    std::optional<double> pressed_at;
    bool long_fired = false;
    Timer long_timer;
  };

  void press(Binding& binding);
  void release(Binding& binding);

  Mapper& mapper_;
  Rt& rt_;
  std::map<std::string, Binding> bindings_;
  TimerGroup short_releases_{rt_};
  bool in_use_ = false;
};

}  // namespace murel::engine
