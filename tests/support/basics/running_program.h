// A program that a test has started, with all that it prints. It is killed when the object goes.
#pragma once

#include <condition_variable>
#include <mutex>

#include "base/thread.h"
#include "pal/process.h"

namespace murel::test {

class RunningProgram {
 public:
  explicit RunningProgram(const ProcessOptions& options);
  ~RunningProgram();

  // The exit code; throws when the program does not end.
  int wait();
  // Without waiting.
  bool has_ended() const;
  void ask_to_stop(Process::StopRequest request);
  std::string output() const;
  std::string errors() const;
  int64_t id() const { return process_.id(); }

 private:
  void pump();

  Process process_;
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  std::string output_;
  std::string errors_;
  std::optional<int> exit_code_;
  Thread pump_;
};

}  // namespace murel::test
