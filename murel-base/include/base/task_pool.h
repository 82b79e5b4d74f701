// Runs jobs on threads that are started when needed, up to a limit; further jobs wait their turn.
// With a limit of one, jobs run in the order given. Any thread may post.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/queue.h"
#include "base/thread.h"

namespace murel {

class TaskPool {
 public:
  TaskPool(std::string thread_name, size_t max_threads);
  ~TaskPool();

  // False once the pool is stopping, or when it has no thread and can start none.
  bool post(std::function<void()> job);

  // False when jobs are still running or waiting at the deadline.
  bool wait_idle(Instant deadline);
  // Refuses new jobs and asks the threads to stop. Waiting jobs still run, with their waits cut
  // short.
  void request_stop();
  void stop_and_join();

 private:
  void work();

  const std::string thread_name_;
  const size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable job_posted_;
  std::condition_variable job_done_;
  Ring<std::function<void()>> jobs_;
  size_t unfinished_ = 0;
  bool closed_ = false;
  std::vector<Thread> threads_;
};

}  // namespace murel
