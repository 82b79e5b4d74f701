#include "base/task_pool.h"

#include "base/log.h"

namespace murel {
namespace {

constexpr Logger kLog{"murel_lib::thread"};

}  // namespace

TaskPool::TaskPool(std::string thread_name, size_t max_threads)
    : thread_name_(std::move(thread_name)), max_threads_(max_threads) {}

TaskPool::~TaskPool() { stop_and_join(); }

bool TaskPool::post(std::function<void()> job) {
  const std::lock_guard lock(mutex_);
  if (closed_) {
    return false;
  }
  if (unfinished_ >= threads_.size() && threads_.size() < max_threads_) {
    if (Result<Thread> thread = Thread::start(thread_name_, [this] { work(); })) {
      threads_.push_back(std::move(*thread));
    } else if (threads_.empty()) {
      return false;
    }
  }
  jobs_.push_back(std::move(job));
  ++unfinished_;
  job_posted_.notify_one();
  return true;
}

bool TaskPool::wait_idle(Instant deadline) {
  std::unique_lock lock(mutex_);
  return job_done_.wait_until(lock, deadline, [this] { return unfinished_ == 0; });
}

void TaskPool::request_stop() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  job_posted_.notify_all();
  // Once closed, the list of threads no longer changes.
  for (Thread& thread : threads_) {
    thread.request_stop();
  }
}

void TaskPool::stop_and_join() {
  request_stop();
  for (Thread& thread : threads_) {
    thread.join();
  }
}

void TaskPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    job_posted_.wait(lock, [this] { return closed_ || !jobs_.empty(); });
    if (jobs_.empty()) {
      return;
    }
    std::function<void()> job = jobs_.pop_front();
    lock.unlock();
    if (const Result<> ran = catch_faults(job); !ran) {
      kLog.error("task ended by a fault thread={} e={}", thread_name_, ran.error());
    }
    job = nullptr;
    lock.lock();
    --unfinished_;
    job_done_.notify_all();
  }
}

}  // namespace murel
