// Named threads with an owner. A stop request wakes whatever this project's waits the thread is in
// (this_thread::sleep_for, sockets, child processes), so exit is prompt without passing tokens
// around.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"
#include "base/time.h"

namespace murel {

// Destroying or overwriting a Thread stops and joins it: declare it after the members it uses.
// An exception that leaves the body is logged and ends the thread, not the process.
class Thread {
 public:
  Thread() = default;
  [[nodiscard]] static Result<Thread> start(std::string name, std::function<void()> body);
  // For a thread that the application cannot do without: a failure ends the process.
  [[nodiscard]] static Thread start_essential(std::string name, std::function<void()> body);

  // The names of the threads whose bodies have not yet returned, in byte order.
  static std::vector<std::string> running_names();

  bool joinable() const { return thread_.joinable(); }
  bool is_current() const { return thread_.get_id() == std::this_thread::get_id(); }
  void request_stop() { thread_.request_stop(); }
  // Both do nothing when there is no thread.
  void join();
  void stop_and_join();

 private:
  std::jthread thread_;
};

namespace this_thread {

// On a thread that Thread did not start, a token that is never set.
const std::stop_token& stop_token();
bool stop_requested();

// False when the thread was asked to stop.
bool sleep_until(Instant deadline);
bool sleep_for(Duration duration);

// Waits until `ready` holds, the deadline passes or the thread is asked to stop; answers `ready()`.
template <class Ready>
bool wait_until(std::condition_variable_any& signal, std::unique_lock<std::mutex>& lock,
                Instant deadline, Ready ready) {
  return deadline == kNever ? signal.wait(lock, stop_token(), ready)
                            : signal.wait_until(lock, stop_token(), deadline, ready);
}

}  // namespace this_thread

// The one catch at the top of a thread, a task or a C callback: an exception becomes its text.
[[nodiscard]] Result<> catch_faults(const std::function<void()>& work);

}  // namespace murel
