// The one thread that touches COM. It joins the multithreaded apartment once, on the first job, and
// runs jobs in the order given. Any thread may call it. On Linux it is a plain worker.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>

#include "base/queue.h"
#include "base/thread.h"

namespace murel {

class ComWorker {
 public:
  ~ComWorker();

  // Waits for the job's Result; a fault in the job is its error. A caller that is asked to stop
  // leaves at once while the job runs on, so a job captures its inputs by value.
  template <class Job>
  [[nodiscard]] std::invoke_result_t<Job> run(Job job) {
    const auto answer = std::make_shared<std::invoke_result_t<Job>>();
    MUREL_TRY(run_and_wait([answer, job = std::move(job)] { *answer = job(); }));
    return std::move(*answer);
  }

 private:
  Result<> run_and_wait(std::function<void()> job);
  void work();

  Queue<std::function<void()>> jobs_;
  std::once_flag started_;
  Thread thread_;
};

}  // namespace murel
