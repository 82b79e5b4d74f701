// Keeps the log's lines for as long as it lives.
#pragma once

#include <mutex>

#include "base/log_setup.h"

namespace murel::test {

class CapturedLog {
 public:
  explicit CapturedLog(std::string_view filter = "info")
      : session_({.filter = LogFilter(filter), .console = [this](std::string_view line) {
                    const std::lock_guard lock(mutex_);
                    text_ += line;
                  }}) {}

  std::string text() const {
    const std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
  LogSession session_;
};

}  // namespace murel::test
