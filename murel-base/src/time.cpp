#include "base/time.h"

#include <fmt/core.h>

#include <algorithm>

#include "base/thread.h"
#include "system.h"

namespace murel {
namespace {

class RealClock final : public Clock {
 public:
  Instant now() const override { return steady_now(); }
  bool sleep_until(Instant deadline) override { return this_thread::sleep_until(deadline); }
  bool wait_until(std::condition_variable_any& signal, std::unique_lock<std::mutex>& lock,
                  Instant deadline, const std::function<bool()>& ready) override {
    return this_thread::wait_until(signal, lock, deadline, ready);
  }
};

std::string format_without_zone(WallTime time) {
  const CivilTime civil = to_utc(time);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}", civil.year, civil.month,
                     civil.day, civil.hour, civil.minute, civil.second, civil.microsecond);
}

const Instant kOrigin = steady_now();

}  // namespace

Instant deadline_after(Duration timeout, Instant from) {
  return timeout > Duration::zero() && from > kNever - timeout ? kNever : from + timeout;
}

Duration duration_from_millis(uint64_t millis) {
  constexpr auto kMost = static_cast<uint64_t>(whole_millis(Duration::max()));
  return millis > kMost ? Duration::max() : Duration(std::chrono::milliseconds(millis));
}

uint64_t micros_since_origin(Instant instant) {
  return static_cast<uint64_t>(std::max<int64_t>(0, whole_micros(instant - kOrigin)));
}

int64_t unix_millis(WallTime time) { return time.time_since_epoch() / 1ms; }

CivilTime to_utc(WallTime time) {
  const auto midnight = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day date(midnight);
  const std::chrono::hh_mm_ss clock(std::chrono::floor<std::chrono::microseconds>(time - midnight));
  return {.year = static_cast<int>(date.year()),
          .month = static_cast<int>(static_cast<unsigned>(date.month())),
          .day = static_cast<int>(static_cast<unsigned>(date.day())),
          .hour = static_cast<int>(clock.hours().count()),
          .minute = static_cast<int>(clock.minutes().count()),
          .second = static_cast<int>(clock.seconds().count()),
          .microsecond = static_cast<int>(clock.subseconds().count())};
}

std::string format_utc(WallTime time) { return format_without_zone(time) + 'Z'; }

std::string format_local(WallTime time) {
  const std::chrono::minutes offset = local_offset_at(time);
  const auto minutes = std::chrono::abs(offset).count();
  return fmt::format("{}{}{:02}:{:02}", format_without_zone(time + offset),
                     offset < 0min ? '-' : '+', minutes / 60, minutes % 60);
}

bool Clock::wait_until(std::condition_variable_any& /*signal*/, std::unique_lock<std::mutex>& lock,
                       Instant deadline, const std::function<bool()>& ready) {
  if (!ready()) {
    lock.unlock();
    sleep_until(deadline);
    lock.lock();
  }
  return ready();
}

Clock& real_clock() {
  static RealClock clock;
  return clock;
}

}  // namespace murel
