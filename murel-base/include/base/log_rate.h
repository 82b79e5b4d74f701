// Holds back the log lines that a peer's traffic causes, so that a peer that floods us cannot fill
// the disk through the log: at most so many lines, or bytes, in each window of time. How many were
// held back is told before the next line let through, or when the window ends, or at the latest
// when the LogRate goes. Any thread may use it, and a `say` may use any other LogRate.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "base/log.h"
#include "base/time.h"

namespace murel {

class LogRate {
 public:
  // Writes the line that tells how many lines were left out.
  using Say = std::function<void(std::string_view text)>;

  // For the log: `cause` completes "log lines caused by …", as in "the bridge's status lines", and
  // the count goes to the logger that admit was given.
  LogRate(std::string_view cause, uint32_t lines_per_window, Duration window);
  // For lines counted in bytes: at most `bytes_per_window` of them in each window, and the count
  // goes to `say`, which must not call this object. One line of up to `longest_line` bytes, the
  // longest that a peer may lawfully send, gets through beside the window's budget; the windows
  // after it pay for it, so that the rate stays the budget's.
  LogRate(std::string_view cause, size_t bytes_per_window, Duration window, Say say,
          size_t longest_line = 0);
  // The same, and at most `lines_per_window` lines too.
  LogRate(std::string_view cause, uint32_t lines_per_window, size_t bytes_per_window,
          Duration window, Say say, size_t longest_line);
  LogRate(const LogRate&) = delete;
  LogRate& operator=(const LogRate&) = delete;
  ~LogRate();

  // Whether a line may go out now. When lines were held back before it, `log` first tells how many.
  bool admit(const Logger& log, Instant now = steady_now());
  // The same for a line of `bytes`, of the second kind.
  bool admit_bytes(size_t bytes, Instant now = steady_now());

  // For the log session's thread: tells of the lines held back in a window that has ended, and
  // answers when this should be asked again.
  Instant tell_if_window_ended(Instant now);

 private:
  // Answers whether it was let through, and the count to tell first.
  std::pair<bool, uint64_t> take(uint64_t cost, const std::optional<Logger>& log, Instant now);
  void tell(uint64_t held_back, const std::optional<Logger>& log) const;

  const std::string cause_;
  const uint64_t budget_;
  const uint64_t allowance_;
  const uint32_t lines_budget_ = UINT32_MAX;
  const Duration window_;
  const Say say_;
  std::mutex mutex_;
  std::optional<Logger> log_;
  Instant window_start_{};
  uint64_t spent_ = 0;
  uint32_t lines_spent_ = 0;
  uint64_t held_back_ = 0;
  bool started_ = false;
  // Once a line was held back, until the window ends.
  bool shut_ = false;
};

}  // namespace murel
