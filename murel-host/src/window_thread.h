// Carries work from any thread to the window thread.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "base/queue.h"
#include "host/backend.h"

namespace murel {

class WindowThread {
 public:
  explicit WindowThread(WindowSystem& system) : system_(system) {}

  // Makes the caller the window thread.
  void claim() { id_ = std::this_thread::get_id(); }
  // Runs the posted jobs and the system's events until the system quits.
  void run();
  // From now on posts and calls fail, also the calls that are waiting.
  void close();

  [[nodiscard]] Result<> post(std::function<void()> job);
  // Waits for the job, unless the caller is asked to stop before it has begun.
  [[nodiscard]] Result<> call(const std::function<Result<>()>& job);

 private:
  WindowSystem& system_;
  std::atomic<std::thread::id> id_;
  Queue<std::function<void()>> jobs_;
  std::mutex calls_mutex_;
  std::condition_variable_any call_ended_;
};

}  // namespace murel
