// A first-in, first-out queue between threads. Closing it is how its consumer is told to end.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "base/time.h"

namespace murel {

// A queue for one thread (or under a lock). Unlike std::deque it stops allocating once it has
// grown.
template <class T>
class Ring {
 public:
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  T& operator[](size_t index) { return *slots_[slot(index)]; }
  const T& operator[](size_t index) const { return *slots_[slot(index)]; }
  T& front() { return (*this)[0]; }
  T& back() { return (*this)[size_ - 1]; }

  void push_back(T item) {
    make_room();
    slots_[slot(size_++)].emplace(std::move(item));
  }

  void push_front(T item) {
    make_room();
    head_ = slot(slots_.size() - 1);
    slots_[head_].emplace(std::move(item));
    ++size_;
  }

  T pop_front() {
    T item = std::move(front());
    slots_[head_].reset();
    head_ = slot(1);
    --size_;
    return item;
  }

  void clear() {
    while (!empty()) {
      pop_front();
    }
  }

 private:
  size_t slot(size_t index) const { return (head_ + index) & (slots_.size() - 1); }

  void make_room() {
    if (size_ < slots_.size()) {
      return;
    }
    std::vector<std::optional<T>> larger(std::max<size_t>(16, 2 * size_));
    for (size_t i = 0; i < size_; ++i) {
      larger[i].emplace(std::move((*this)[i]));
    }
    slots_ = std::move(larger);
    head_ = 0;
  }

  std::vector<std::optional<T>> slots_;
  size_t head_ = 0;
  size_t size_ = 0;
};

template <class T>
class Queue {
 public:
  Queue() = default;
  explicit Queue(size_t capacity) : capacity_(capacity) {}

  // Never waits. False when the queue is closed or full.
  bool push(T item) {
    {
      const std::lock_guard lock(mutex_);
      if (closed_ || items_.size() >= capacity_) {
        return false;
      }
      items_.push_back(std::move(item));
    }
    changed_.notify_one();
    return true;
  }

  // None at the deadline, or when the queue is closed and everything in it has been taken.
  std::optional<T> pop(Instant deadline = kNever) {
    std::unique_lock lock(mutex_);
    const auto ready = [this] { return closed_ || !items_.empty(); };
    if (deadline == kNever) {
      changed_.wait(lock, ready);
    } else {
      changed_.wait_until(lock, deadline, ready);
    }
    return take();
  }

  std::optional<T> try_pop() {
    const std::lock_guard lock(mutex_);
    return take();
  }

  void close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }

  bool is_closed() const {
    const std::lock_guard lock(mutex_);
    return closed_;
  }

  size_t size() const {
    const std::lock_guard lock(mutex_);
    return items_.size();
  }

 private:
  std::optional<T> take() {
    return items_.empty() ? std::nullopt : std::optional<T>(items_.pop_front());
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Ring<T> items_;
  size_t capacity_ = static_cast<size_t>(-1);
  bool closed_ = false;
};

}  // namespace murel
