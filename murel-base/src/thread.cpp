#include "base/thread.h"

#include "base/log.h"
#include "system.h"

namespace murel {
namespace {

constexpr Logger kLog{"murel_lib::thread"};

// A plain pointer: MinGW frees a thread's storage before it runs thread_local destructors.
thread_local const std::stop_token* current_stop_token = nullptr;

}  // namespace

Result<Thread> Thread::start(std::string name, std::function<void()> body) {
  Thread thread;
  MUREL_TRY(catch_faults([&] {
    thread.thread_ =
        std::jthread([name = std::move(name), body = std::move(body)](const std::stop_token& stop) {
          set_current_thread_name(name);
          current_stop_token = &stop;
          if (const Result<> ran = catch_faults(body); !ran) {
            kLog.error("thread ended by a fault thread={} e={}", name, ran.error());
          }
          current_stop_token = nullptr;
        });
  }));
  return thread;
}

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
