// Opens, resizes and closes the play window, and keeps it in step with the main one. Any thread may
// use it.
#pragma once

#include "base/json_record.h"
#include "host/events.h"
#include "host/window.h"

namespace murel {

// In logical pixels.
struct MappingWindowOpenArgs {
  double width = 0;
  double height = 0;

  void describe(Fields& fields);
};

struct MappingWindowResizeArgs {
  // Of the area below the page's title bar.
  double aspect = 0;

  void describe(Fields& fields);
};

class MappingWindow {
 public:
  MappingWindow(WindowManager& windows, EventSink& events) : windows_(windows), events_(events) {}

  // A new window is hidden until its page shows it; one that exists is resized and focused.
  [[nodiscard]] Result<> open(const MappingWindowOpenArgs& args);
  // Only the width changes. Neither of these two minds if there is no window.
  [[nodiscard]] Result<> resize(const MappingWindowResizeArgs& args);
  [[nodiscard]] Result<> close();

  // For every window that is destroyed.
  void destroyed_hook(std::string_view label);

 private:
  WindowManager& windows_;
  EventSink& events_;
};

}  // namespace murel
