#include "tests/support/board/memory_line.h"

#include "base/thread.h"

namespace murel::test {
OsError port_gone_error() {
  OsError error;
  while (!is_port_gone(error)) {
    ++error.code;
  }
  return error;
}

class MemoryLine::Port final : public SerialPort {
 public:
  explicit Port(MemoryLine& line) : line_(line) {}
  ~Port() override {
    const std::lock_guard lock(line_.mutex_);
    line_.open_ = false;
  }

  OsResult<size_t> read(std::span<uint8_t> buffer) override {
    std::unique_lock lock(line_.mutex_);
    this_thread::wait_until(line_.changed_, lock, deadline_after(kReadTimeout),
                            [&] { return line_.broken_ || !line_.uplink_.empty(); });
    if (line_.broken_) {
      return fail(port_gone_error());
    }
    const auto count = std::min(std::ssize(buffer), std::ssize(line_.uplink_));
    std::copy_n(line_.uplink_.begin(), count, buffer.begin());
    line_.uplink_.erase(line_.uplink_.begin(), line_.uplink_.begin() + count);
    return static_cast<size_t>(count);
  }

  OsResult<Written> write(ByteView bytes) override {
    const OsResult<size_t> limit = next_outcome(bytes.size());
    MUREL_TRY(limit);
    const size_t count = std::min(*limit, bytes.size());
    line_.board_.receive(bytes.first(count));
    return Written{count};
  }

  OsResult<> flush() override { return {}; }

 private:
  OsResult<size_t> next_outcome(size_t size) {
    std::unique_lock lock(line_.mutex_);
    ++line_.writes_;
    this_thread::wait_until(line_.changed_, lock, kNever, [&] { return !line_.held_; });
    if (line_.broken_) {
      return fail(port_gone_error());
    }
    if (!line_.scripted_.empty()) {
      const OsResult<size_t> outcome = line_.scripted_.front();
      line_.scripted_.pop_front();
      return outcome;
    }
    const bool flowing = this_thread::wait_until(line_.changed_, lock, deadline_after(1ms),
                                                 [&] { return !line_.stalled_; });
    return flowing ? size : 0;
  }

  MemoryLine& line_;
};

MemoryLine::MemoryLine(Firmware firmware)
    : board_(
          [this](ByteView bytes) {
            const std::lock_guard lock(mutex_);
            uplink_.insert(uplink_.end(), bytes.begin(), bytes.end());
            changed_.notify_all();
          },
          std::move(firmware)) {}

MemoryLine::Opener MemoryLine::opener() {
  return [this](const std::string&, uint32_t) -> OsResult<std::unique_ptr<SerialPort>> {
    const std::lock_guard lock(mutex_);
    if (open_ || !plugged_) {
      return fail(port_gone_error());
    }
    open_ = true;
    broken_ = false;
    uplink_.clear();
    return std::make_unique<Port>(*this);
  };
}

bool MemoryLine::is_open() const {
  const std::lock_guard lock(mutex_);
  return open_;
}

void MemoryLine::script_writes(std::initializer_list<OsResult<size_t>> outcomes) {
  const std::lock_guard lock(mutex_);
  scripted_ = outcomes;
}

void MemoryLine::hold_writes(bool held) {
  const std::lock_guard lock(mutex_);
  held_ = held;
  changed_.notify_all();
}

void MemoryLine::stall(bool stalled) {
  const std::lock_guard lock(mutex_);
  stalled_ = stalled;
  changed_.notify_all();
}

void MemoryLine::set_plugged(bool plugged) {
  const std::lock_guard lock(mutex_);
  plugged_ = plugged;
  broken_ = broken_ || !plugged;
  changed_.notify_all();
}

size_t MemoryLine::writes() const {
  const std::lock_guard lock(mutex_);
  return writes_;
}

}  // namespace murel::test
