// Monotonic time for measuring and waiting, wall time for writing down, and a clock to inject.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace murel {

using namespace std::chrono_literals;

using Instant = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;
using WallTime = std::chrono::system_clock::time_point;

// A deadline that never comes.
inline constexpr Instant kNever = Instant::max();

inline Instant steady_now() { return std::chrono::steady_clock::now(); }
inline WallTime wall_now() { return std::chrono::system_clock::now(); }

// Saturates to kNever.
Instant deadline_after(Duration timeout, Instant from = steady_now());
// For counts that come from outside; saturates.
Duration duration_from_millis(uint64_t millis);

constexpr int64_t whole_millis(Duration duration) { return duration / 1ms; }
constexpr int64_t whole_micros(Duration duration) { return duration / 1us; }
constexpr double as_millis(Duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}
constexpr double as_seconds(Duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// Microseconds since one process-wide origin. Cursor samples are stamped with it and the serial
// writer measures their age against it.
uint64_t micros_since_origin(Instant instant = steady_now());

int64_t unix_millis(WallTime time = wall_now());

struct CivilTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int microsecond = 0;
};

CivilTime to_utc(WallTime time);
// RFC 3339 in UTC: 2026-03-01T09:30:00.000000Z.
std::string format_utc(WallTime time = wall_now());
// RFC 3339 with the local offset: 2026-03-01T17:30:00.000000+08:00.
std::string format_local(WallTime time = wall_now());

// For code whose time-outs are too long to test in real time. Any thread may call it.
class Clock {
 public:
  virtual ~Clock() = default;

  virtual Instant now() const = 0;
  // False when the calling thread was asked to stop before the deadline.
  virtual bool sleep_until(Instant deadline) = 0;
  bool sleep_for(Duration duration) { return sleep_until(deadline_after(duration, now())); }
  // A sleep that also ends once `ready` holds; answers `ready()`. For a clock that skips ahead,
  // only what is ready before the sleep can end it early.
  virtual bool wait_until(std::condition_variable_any& signal, std::unique_lock<std::mutex>& lock,
                          Instant deadline, const std::function<bool()>& ready);
};

Clock& real_clock();

}  // namespace murel
