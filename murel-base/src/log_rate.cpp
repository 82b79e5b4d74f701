#include "base/log_rate.h"

#include <algorithm>
#include <condition_variable>
#include <utility>
#include <vector>

#include "base/thread.h"
#include "log_rates.h"

namespace murel {
namespace {

// Every LogRate, for the thread that tells when a window ends. Process-wide, like the log itself.
struct Rates {
  std::mutex mutex;
  std::condition_variable_any changed;
  std::vector<LogRate*> all;
  bool held_back = false;
  // The one that the teller asks, without the lock, so that its `say` may use any LogRate; it
  // stays until the teller is done with it.
  const LogRate* telling = nullptr;
};

Rates& rates() {
  static Rates* const every = new Rates;
  return *every;
}

void note_held_back() {
  Rates& every = rates();
  {
    const std::lock_guard lock(every.mutex);
    every.held_back = true;
  }
  every.changed.notify_all();
}

}  // namespace

LogRate::LogRate(std::string_view cause, uint32_t lines_per_window, Duration window)
    : LogRate(cause, size_t{lines_per_window}, window, nullptr) {}

LogRate::LogRate(std::string_view cause, size_t bytes_per_window, Duration window, Say say,
                 size_t longest_line)
    : LogRate(cause, UINT32_MAX, bytes_per_window, window, std::move(say), longest_line) {}

LogRate::LogRate(std::string_view cause, uint32_t lines_per_window, size_t bytes_per_window,
                 Duration window, Say say, size_t longest_line)
    : cause_(cause),
      budget_(bytes_per_window),
      allowance_(longest_line),
      lines_budget_(lines_per_window),
      window_(window),
      say_(std::move(say)) {
  Rates& every = rates();
  const std::lock_guard lock(every.mutex);
  every.all.push_back(this);
}

LogRate::~LogRate() {
  {
    Rates& every = rates();
    std::unique_lock lock(every.mutex);
    std::erase(every.all, this);
    every.changed.wait(lock, [&] { return every.telling != this; });
  }
  uint64_t held_back = 0;
  std::optional<Logger> log;
  {
    const std::lock_guard lock(mutex_);
    held_back = held_back_;
    log = log_;
  }
  tell(held_back, log);
}

bool LogRate::admit(const Logger& log, Instant now) {
  const auto [admitted, held_back] = take(1, log, now);
  tell(held_back, log);
  return admitted;
}

bool LogRate::admit_bytes(size_t bytes, Instant now) {
  const auto [admitted, held_back] = take(bytes, std::nullopt, now);
  tell(held_back, std::nullopt);
  return admitted;
}

std::pair<bool, uint64_t> LogRate::take(uint64_t cost, const std::optional<Logger>& log,
                                        Instant now) {
  bool first_held_back = false;
  std::pair<bool, uint64_t> outcome{false, 0};
  {
    const std::lock_guard lock(mutex_);
    log_ = log;
    if (!started_) {
      started_ = true;
      window_start_ = now;
    } else if (now - window_start_ >= window_) {
      // What a long line took beyond its window's budget is paid for by the windows after it.
      const auto windows = static_cast<uint64_t>((now - window_start_) / window_);
      spent_ = windows > spent_ / std::max<uint64_t>(budget_, 1) ? 0 : spent_ - budget_ * windows;
      window_start_ = now;
      lines_spent_ = 0;
      shut_ = false;
    }
    if (shut_ || spent_ + cost > budget_ + allowance_ || lines_spent_ == lines_budget_) {
      // Nor does a smaller line come after it in this window, so that its count is told once.
      shut_ = true;
      first_held_back = held_back_++ == 0;
    } else {
      spent_ += cost;
      ++lines_spent_;
      outcome = {true, std::exchange(held_back_, 0)};
    }
  }
  if (first_held_back) {
    note_held_back();
  }
  return outcome;
}

Instant LogRate::tell_if_window_ended(Instant now) {
  uint64_t held_back = 0;
  std::optional<Logger> log;
  {
    const std::lock_guard lock(mutex_);
    if (held_back_ == 0) {
      return kNever;
    }
    if (now - window_start_ < window_) {
      return window_start_ + window_;
    }
    held_back = std::exchange(held_back_, 0);
    log = log_;
  }
  tell(held_back, log);
  return kNever;
}

void LogRate::tell(uint64_t held_back, const std::optional<Logger>& log) const {
  if (held_back == 0) {
    return;
  }
  const std::string text = fmt::format("left out {} log lines caused by {}", held_back, cause_);
  if (say_) {
    say_(text);
  } else if (log) {
    log->warn("{}", text);
  }
}

void tell_log_rates_until_stopped() {
  Rates& every = rates();
  std::unique_lock lock(every.mutex);
  while (!this_thread::stop_requested()) {
    every.held_back = false;
    Instant next = kNever;
    // A `say` may make or end a LogRate while the list is not locked.
    for (LogRate* const rate : std::vector(every.all)) {
      if (std::ranges::find(every.all, rate) == every.all.end()) {
        continue;
      }
      every.telling = rate;
      lock.unlock();
      next = std::min(next, rate->tell_if_window_ended(steady_now()));
      lock.lock();
      every.telling = nullptr;
      every.changed.notify_all();
    }
    this_thread::wait_until(every.changed, lock, next, [&] { return every.held_back; });
  }
}

}  // namespace murel
