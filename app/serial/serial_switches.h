// The settings that the page can change on whichever link is open. Any thread may use them.
#pragma once

#include <atomic>

namespace murel {

struct SerialSwitches {
  // Whether sustained frame loss in the bridge may lower the touch-move rate.
  std::atomic<bool> load_clamp = true;
  // Whether the writer logs every one-second window, and not only those with faults.
  std::atomic<bool> write_window_log = false;
};

}  // namespace murel
