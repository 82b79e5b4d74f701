#pragma once

#include "base/queue.h"
#include "base/thread.h"

namespace murel {

// Queue::pop for a queue that only this thread reads; a stop request closes it.
template <class T>
std::optional<T> pop_unless_stopped(Queue<T>& queue, Instant deadline) {
  const std::stop_callback wake(this_thread::stop_token(), [&] { queue.close(); });
  return queue.pop(deadline);
}

}  // namespace murel
