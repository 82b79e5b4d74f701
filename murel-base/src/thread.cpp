#include "base/thread.h"

#include <set>

#include "base/log.h"
#include "system.h"

namespace murel {
namespace {

constexpr Logger kLog{"murel_lib::thread"};

// A plain pointer: MinGW frees a thread's storage before it runs thread_local destructors.
thread_local const std::stop_token* current_stop_token = nullptr;

// Threads belong to the process, whichever object owns them; this only lets the exit see that
// none outlived its owner.
class RunningThreads {
 public:
  // Never destroyed, since a thread that outlives main may still leave the list.
  static RunningThreads& instance() {
    static auto* const running = new RunningThreads;
    return *running;
  }

  std::multiset<std::string>::iterator add(const std::string& name) {
    const std::lock_guard lock(mutex_);
    return names_.insert(name);
  }

  void remove(std::multiset<std::string>::iterator name) {
    const std::lock_guard lock(mutex_);
    names_.erase(name);
  }

  std::vector<std::string> names() const {
    const std::lock_guard lock(mutex_);
    return {names_.begin(), names_.end()};
  }

 private:
  mutable std::mutex mutex_;
  std::multiset<std::string> names_;
};

}  // namespace

Result<Thread> Thread::start(std::string name, std::function<void()> body) {
  Thread thread;
  RunningThreads& running = RunningThreads::instance();
  // Before the thread exists, so that no running body is ever missing from the list.
  const auto entry = running.add(name);
  const Result<> spawned = catch_faults([&] {
    thread.thread_ = std::jthread(
        [name = std::move(name), body = std::move(body), entry](const std::stop_token& stop) {
          set_current_thread_name(name);
          current_stop_token = &stop;
          if (const Result<> ran = catch_faults(body); !ran) {
            kLog.error("thread ended by a fault thread={} e={}", name, ran.error());
          }
          current_stop_token = nullptr;
          RunningThreads::instance().remove(entry);
        });
  });
  if (!spawned) {
    running.remove(entry);
    return fail(spawned.error());
  }
  return thread;
}

std::vector<std::string> Thread::running_names() { return RunningThreads::instance().names(); }

Thread Thread::start_essential(std::string name, std::function<void()> body) {
  Result<Thread> thread = start(std::move(name), std::move(body));
  if (!thread) {
    fatal("failed to spawn thread: " + thread.error());
  }
  return std::move(*thread);
}

void Thread::join() {
  if (thread_.joinable()) {
    thread_.join();
  }
}

void Thread::stop_and_join() {
  request_stop();
  join();
}

const std::stop_token& this_thread::stop_token() {
  static const std::stop_token kNeverSet;
  return current_stop_token != nullptr ? *current_stop_token : kNeverSet;
}

bool this_thread::stop_requested() { return stop_token().stop_requested(); }

bool this_thread::sleep_until(Instant deadline) {
  std::mutex mutex;
  std::condition_variable_any signal;
  std::unique_lock lock(mutex);
  wait_until(signal, lock, deadline, [] { return false; });
  return !stop_requested();
}

bool this_thread::sleep_for(Duration duration) { return sleep_until(deadline_after(duration)); }

Result<> catch_faults(const std::function<void()>& work) {
  try {
    work();
    return {};
  } catch (const std::exception& fault) {
    return fail("{}", fault.what());
  } catch (...) {
    return fail("unknown fault");
  }
}

}  // namespace murel
