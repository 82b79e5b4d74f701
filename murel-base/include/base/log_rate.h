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

// What a LogRate lets through in each window. Written with the names, so that a count of lines
// cannot be taken for one of bytes:
//   {.lines = 10, .window = 10s}
//   {.bytes = 24 * 1024, .longest_line = 8 * 1024, .window = 10s}
struct LogBudget {
  static constexpr uint32_t kAnyLines = UINT32_MAX;
  static constexpr uint64_t kAnyBytes = UINT64_MAX;

  uint32_t lines = kAnyLines;
  // Counts the sizes that `admit_line` is given.
  uint64_t bytes = kAnyBytes;
  // One line of up to this many bytes, the longest that a peer may lawfully send, gets through
  // beside the window's bytes; the windows after it pay for it, so that the rate stays the
  // budget's.
  uint64_t longest_line = 0;
  Duration window{};
};

class LogRate {
 public:
  // Writes the line that tells how many lines were left out.
  using Say = std::function<void(std::string_view text)>;

  // `cause` completes "log lines caused by …", as in "the bridge's status lines". The count goes
  // to the logger that `admit` was given.
  LogRate(std::string_view cause, const LogBudget& budget);
  // The count goes to `say`, which must not call this object.
  LogRate(std::string_view cause, const LogBudget& budget, Say say);
  LogRate(const LogRate&) = delete;
  LogRate& operator=(const LogRate&) = delete;
  ~LogRate();

  // Whether a line may go out now, as one of the budget's lines. When lines were held back before
  // it, `log` first tells how many.
  bool admit(const Logger& log, Instant now = steady_now());
  // The same for a line of `bytes`, which count against the budget's bytes too.
  bool admit_line(size_t bytes, Instant now = steady_now());

  // For the log session's thread: tells of the lines held back in a window that has ended, and
  // answers when this should be asked again.
  Instant tell_if_window_ended(Instant now);

 private:
  // Answers whether it was let through, and the count to tell first.
  std::pair<bool, uint64_t> take(uint64_t bytes, const std::optional<Logger>& log, Instant now);
  void start_window(Instant now);
  void tell(uint64_t held_back, const std::optional<Logger>& log) const;

  const std::string cause_;
  const LogBudget budget_;
  const Say say_;
  std::mutex mutex_;
  std::optional<Logger> log_;
  Instant window_start_{};
  uint64_t bytes_spent_ = 0;
  uint32_t lines_spent_ = 0;
  uint64_t held_back_ = 0;
  bool started_ = false;
  // Once a line was held back, until the window ends, so that its count is told once.
  bool holding_back_ = false;
};

}  // namespace murel
