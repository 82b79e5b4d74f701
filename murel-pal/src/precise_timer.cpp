#include "pal/precise_timer.h"

#include "base/thread.h"

namespace murel {

bool PreciseTimer::wait_and_spin_until(Instant deadline, Duration spin) {
  if (deadline - steady_now() > spin) {
    wait_until(deadline - spin);
  }
  while (!this_thread::stop_requested()) {
    if (steady_now() >= deadline) {
      return true;
    }
#ifdef __x86_64__
    __builtin_ia32_pause();
#endif
  }
  return false;
}

}  // namespace murel
