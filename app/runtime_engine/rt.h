// The engine's clock, timers and random numbers. Times are milliseconds of the clock that it is
// given, so the engine runs as well on virtual time. Engine thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory_resource>
#include <optional>

namespace murel::engine {

class Timer;

class Rt {
 public:
  Rt(std::function<double()> clock, uint64_t seed);

  double now_ms() const { return clock_(); }
  // Uniform in [0, 1), and in [-1, 1).
  double random();
  double random_signed() { return 2 * random() - 1; }

  // Runs the timers that are due, earliest first and of two the one scheduled first. Returns after
  // a bounded batch even when more are due, so that input is still read.
  void run_due();
  std::optional<double> earliest_deadline() const;

 private:
  friend class Timer;
  struct Due {
    double deadline;
    uint64_t id;
    auto operator<=>(const Due&) const = default;
  };

  std::function<double()> clock_;
  uint64_t random_state_;
  uint64_t next_id_ = 1;
  // A motion step re-arms a timer, and must not allocate.
  std::pmr::unsynchronized_pool_resource nodes_;
  std::pmr::map<Due, Timer*> timers_{&nodes_};
};

// One pending callback. It goes with its owner, so a callback may safely capture that owner; and a
// callback may cancel, reschedule or destroy its own timer.
class Timer {
 public:
  using Callback = std::function<void()>;

  explicit Timer(Rt& rt) : rt_(rt) {}
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer() { cancel(); }

  // Both replace what was pending. A delay is at least 0 and a period at least 1, also when it is
  // not a number. A repeating timer that fell behind makes up for each period.
  void schedule(double delay_ms, Callback callback);
  void schedule_repeating(double period_ms, Callback callback);
  void cancel();
  bool is_pending() const { return due_.has_value(); }

 private:
  friend class Rt;
  void enter(Rt::Due due);
  void fire();

  Rt& rt_;
  std::optional<Rt::Due> due_;
  std::optional<double> period_ms_;
  Callback callback_;
};

// Any number of one-shot timers that are only ever cancelled together.
class TimerGroup {
 public:
  explicit TimerGroup(Rt& rt) : rt_(rt) {}

  void schedule(double delay_ms, Timer::Callback callback);
  void cancel() { timers_.clear(); }
  size_t size() const { return timers_.size(); }

 private:
  Rt& rt_;
  std::list<Timer> timers_;
};

}  // namespace murel::engine
