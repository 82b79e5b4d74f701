#include "app/runtime_engine/rt.h"

#include <cmath>

namespace murel::engine {
namespace {

constexpr int kTimersPerBatch = 256;
// The generator would never leave the state 0.
constexpr uint64_t kSeedInPlaceOfZero = 0x9E3779B97F4A7C15;

}  // namespace

Rt::Rt(std::function<double()> clock, uint64_t seed)
    : clock_(std::move(clock)), random_state_(seed != 0 ? seed : kSeedInPlaceOfZero) {}

// xorshift64*.
double Rt::random() {
  random_state_ ^= random_state_ >> 12;
  random_state_ ^= random_state_ << 25;
  random_state_ ^= random_state_ >> 27;
  return static_cast<double>((random_state_ * 0x2545F4914F6CDD1D) >> 11) * 0x1p-53;
}

void Rt::run_due() {
  for (int i = 0; i < kTimersPerBatch && !timers_.empty(); ++i) {
    const auto [due, timer] = *timers_.begin();
    if (due.deadline > now_ms()) {
      return;
    }
    timer->fire();
  }
}

std::optional<double> Rt::earliest_deadline() const {
  return timers_.empty() ? std::nullopt : std::optional(timers_.begin()->first.deadline);
}

void Timer::schedule(double delay_ms, Callback callback) {
  period_ms_.reset();
  callback_ = std::move(callback);
  enter({rt_.now_ms() + std::fmax(delay_ms, 0), rt_.next_id_++});
}

void Timer::schedule_repeating(double period_ms, Callback callback) {
  period_ms_ = std::fmax(period_ms, 1);
  callback_ = std::move(callback);
  enter({rt_.now_ms() + *period_ms_, rt_.next_id_++});
}

void Timer::cancel() {
  if (due_) {
    rt_.timers_.erase(*due_);
    due_.reset();
  }
}

void Timer::enter(Rt::Due due) {
  cancel();
  rt_.timers_.emplace(due, this);
  due_ = due;
}

void Timer::fire() {
  // The callback runs from here, because this timer may be gone before it returns.
  Callback callback;
  if (period_ms_) {
    callback = callback_;
    enter({due_->deadline + *period_ms_, due_->id});
  } else {
    callback = std::move(callback_);
    cancel();
  }
  callback();
}

void TimerGroup::schedule(double delay_ms, Timer::Callback callback) {
  const auto timer = timers_.emplace(timers_.end(), rt_);
  timer->schedule(delay_ms, [this, timer, callback = std::move(callback)] {
    timers_.erase(timer);
    callback();
  });
}

}  // namespace murel::engine
