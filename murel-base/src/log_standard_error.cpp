#include "log_standard_error.h"

#include "base/log_setup.h"

namespace murel {
namespace {

// Far more than a reader that keeps up ever has waiting, and little memory.
constexpr size_t kMaxWaitingBytes = size_t{256} * 1024;
constexpr Duration kDrainPatience = 200ms;

}  // namespace

StandardErrorLines::StandardErrorLines(Write write, LossLine loss_line)
    : write_(std::move(write)),
      loss_line_(std::move(loss_line)),
      writer_(Thread::start_essential(std::string(kStandardErrorThread),
                                      [this] { write_until_closed(); })) {}

StandardErrorLines::~StandardErrorLines() {
  finish_until(deadline_after(kDrainPatience));
  writer_.stop_and_join();
}

void StandardErrorLines::finish_until(Instant deadline) {
  std::unique_lock lock(mutex_);
  closed_ = true;
  changed_.notify_all();
  changed_.wait_until(lock, deadline, [this] { return drained_; });
}

void StandardErrorLines::push(std::string_view line) {
  {
    const std::lock_guard lock(mutex_);
    if (closed_) {
      return;
    }
    // The count stands where the lines that it counts would have been.
    const std::string loss = dropped_ > 0 ? loss_line_(dropped_) : std::string();
    if (waiting_.size() + loss.size() + line.size() > kMaxWaitingBytes) {
      ++dropped_;
      return;
    }
    dropped_ = 0;
    waiting_ += loss;
    waiting_ += line;
  }
  changed_.notify_all();
}

void StandardErrorLines::write_until_closed() {
  bool read = true;
  std::unique_lock lock(mutex_);
  while (true) {
    this_thread::wait_until(changed_, lock, kNever,
                            [this] { return closed_ || !waiting_.empty() || dropped_ > 0; });
    if (this_thread::stop_requested()) {
      return;
    }
    if (waiting_.empty() && dropped_ > 0) {
      // The reader has caught up, and no line came after those that were dropped.
      waiting_ = loss_line_(std::exchange(dropped_, 0));
    }
    if (waiting_.empty()) {
      drained_ = true;
      changed_.notify_all();
      return;
    }
    const std::string bytes = std::exchange(waiting_, {});
    lock.unlock();
    // Once nobody reads, what comes is only taken off the queue.
    read = read && write_(bytes);
    lock.lock();
  }
}

}  // namespace murel
