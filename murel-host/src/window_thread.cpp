#include "window_thread.h"

#include "base/log.h"
#include "base/thread.h"

namespace murel {
namespace {

constexpr Logger kLog{"murel_lib::host"};

enum class CallState { waiting, running, done, abandoned };

}  // namespace

void WindowThread::run() {
  system_.run([this] {
    // Only those posted so far: a flood of events must not keep the system's own input waiting.
    for (size_t left = jobs_.size(); left > 0; --left) {
      const std::optional<std::function<void()>> job = jobs_.try_pop();
      if (const Result<> ran = job ? catch_faults(*job) : Result<>(); !ran) {
        kLog.error("window job ended by a fault e={}", ran.error());
      }
    }
  });
}

void WindowThread::close() {
  const std::lock_guard lock(calls_mutex_);
  jobs_.close();
  call_ended_.notify_all();
}

Result<> WindowThread::post(std::function<void()> job) {
  if (!jobs_.push(std::move(job))) {
    return fail("the event loop has ended");
  }
  system_.wake();
  return {};
}

Result<> WindowThread::call(const std::function<Result<>()>& job) {
  if (std::this_thread::get_id() == id_) {
    return job();
  }
  const auto state = std::make_shared<CallState>(CallState::waiting);
  Result<> result = fail("the event loop has ended");
  MUREL_TRY(post([this, state, &job, &result] {
    std::unique_lock lock(calls_mutex_);
    if (*state == CallState::abandoned) {
      return;
    }
    *state = CallState::running;
    lock.unlock();
    if (const Result<> ran = catch_faults([&] { result = job(); }); !ran) {
      result = ran;
    }
    lock.lock();
    *state = CallState::done;
    call_ended_.notify_all();
  }));

  std::unique_lock lock(calls_mutex_);
  this_thread::wait_until(call_ended_, lock, kNever,
                          [&] { return *state == CallState::done || jobs_.is_closed(); });
  // A job that has begun refers to this frame.
  call_ended_.wait(lock, [&] { return *state != CallState::running; });
  *state = CallState::abandoned;
  return result;
}

}  // namespace murel
