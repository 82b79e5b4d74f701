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
  // is not destroyed until the teller is done with it.
  const LogRate* being_asked = nullptr;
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

LogRate::LogRate(std::string_view cause, const LogBudget& budget)
    : LogRate(cause, budget, nullptr) {}

LogRate::LogRate(std::string_view cause, const LogBudget& budget, Say say)
    : cause_(cause), budget_(budget), say_(std::move(say)) {
  if (budget_.window <= Duration::zero()) {
    fatal(fmt::format("the log lines caused by {} have no window to count in", cause_));
  }
  Rates& every = rates();
  const std::lock_guard lock(every.mutex);
  every.all.push_back(this);
}

LogRate::~LogRate() {
  {
    Rates& every = rates();
    std::unique_lock lock(every.mutex);
    std::erase(every.all, this);
    every.changed.wait(lock, [&] { return every.being_asked != this; });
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
  const auto [admitted, held_back] = take(0, log, now);
  tell(held_back, log);
  return admitted;
}

bool LogRate::admit_line(size_t bytes, Instant now) {
  const auto [admitted, held_back] = take(bytes, std::nullopt, now);
  tell(held_back, std::nullopt);
  return admitted;
}

void LogRate::start_window(Instant now) {
  if (budget_.bytes != LogBudget::kAnyBytes) {
    // What a long line took beyond its window's bytes is paid for by the windows after it.
    const auto windows = static_cast<uint64_t>((now - window_start_) / budget_.window);
    const uint64_t paid = windows > bytes_spent_ / std::max<uint64_t>(budget_.bytes, 1)
                              ? bytes_spent_
                              : budget_.bytes * windows;
    bytes_spent_ -= std::min(paid, bytes_spent_);
  }
  window_start_ = now;
  lines_spent_ = 0;
  holding_back_ = false;
}

std::pair<bool, uint64_t> LogRate::take(uint64_t bytes, const std::optional<Logger>& log,
                                        Instant now) {
  bool first_held_back = false;
  std::pair<bool, uint64_t> outcome{false, 0};
  {
    const std::lock_guard lock(mutex_);
    log_ = log;
    if (!started_) {
      started_ = true;
      window_start_ = now;
    } else if (now - window_start_ >= budget_.window) {
      start_window(now);
    }
    const bool bytes_fit = budget_.bytes == LogBudget::kAnyBytes ||
                           bytes_spent_ + bytes <= budget_.bytes + budget_.longest_line;
    if (holding_back_ || !bytes_fit || lines_spent_ == budget_.lines) {
      // Nor does a smaller line come after it in this window.
      holding_back_ = true;
      first_held_back = held_back_++ == 0;
    } else {
      bytes_spent_ += bytes;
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
    if (now - window_start_ < budget_.window) {
      return window_start_ + budget_.window;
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
      every.being_asked = rate;
      lock.unlock();
      next = std::min(next, rate->tell_if_window_ended(steady_now()));
      lock.lock();
      every.being_asked = nullptr;
      every.changed.notify_all();
    }
    this_thread::wait_until(every.changed, lock, next, [&] { return every.held_back; });
  }
}

}  // namespace murel
