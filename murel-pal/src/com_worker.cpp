#include "pal/com_worker.h"

#include "base/log.h"
#include "com_apartment.h"

namespace murel {
namespace {

struct Reply {
  std::mutex mutex;
  std::condition_variable_any given;
  std::optional<Result<>> outcome;
};

}  // namespace

ComWorker::~ComWorker() { jobs_.close(); }

Result<> ComWorker::run_and_wait(std::function<void()> job) {
  std::call_once(started_, [this] {
    Result<Thread> started =
        Thread::start("murel-firewall-com", [this] { run_in_com_apartment([this] { work(); }); });
    if (!started) {
      fatal("spawn murel-firewall-com thread: " + started.error());
    }
    thread_ = std::move(*started);
  });
  const auto reply = std::make_shared<Reply>();
  jobs_.push([reply, job = std::move(job)] {
    Result<> outcome = catch_faults(job);
    const std::lock_guard lock(reply->mutex);
    reply->outcome = std::move(outcome);
    reply->given.notify_one();
  });

  std::unique_lock lock(reply->mutex);
  if (!this_thread::wait_until(reply->given, lock, kNever,
                               [&] { return reply->outcome.has_value(); })) {
    return fail("stopped");
  }
  return *reply->outcome;
}

void ComWorker::work() {
  // Nobody waits for the jobs that are left when the queue closes.
  for (auto job = jobs_.pop(); job && !jobs_.is_closed(); job = jobs_.pop()) {
    (*job)();
  }
}

}  // namespace murel
