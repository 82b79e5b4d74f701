// Holds back the log lines that a peer's traffic causes, so that a peer that floods us cannot fill
// the disk through the log: at most so many lines in each window of time. The first line let
// through after some were held back comes after one that says how many. Any thread may use it.
#pragma once

#include <mutex>
#include <string>

#include "base/log.h"
#include "base/time.h"

namespace murel {

class LogRate {
 public:
  // `cause` completes "log lines caused by …", as in "the bridge's status lines".
  LogRate(std::string_view cause, uint32_t lines_per_window, Duration window);

  // Whether a line may go out now. When lines were held back before it, `log` first tells how many.
  bool admit(const Logger& log, Instant now = steady_now());

 private:
  const std::string cause_;
  const uint32_t lines_per_window_;
  const Duration window_;
  std::mutex mutex_;
  Instant window_start_{};
  uint32_t admitted_ = 0;
  uint64_t held_back_ = 0;
  bool started_ = false;
};

}  // namespace murel
