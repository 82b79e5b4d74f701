// The lines that wait for standard error, and the one thread that writes them, so that no thread
// that logs ever waits for whoever reads it. When the reader falls behind by more than a bound, new
// lines are dropped and counted, and the count goes out in their place once there is room.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "base/thread.h"

namespace murel {

class StandardErrorLines {
 public:
  // Waits while the reader falls behind, and gives up when its thread is asked to stop. False when
  // nobody reads any more.
  using Write = std::function<bool(std::string_view bytes)>;
  // Makes the line that says how many lines were dropped.
  using LossLine = std::function<std::string(uint64_t dropped)>;

  StandardErrorLines(Write write, LossLine loss_line);
  // A reader that reads gets the last lines; one that does not holds the end no longer than a
  // moment.
  ~StandardErrorLines();

  // Never waits.
  void push(std::string_view line);
  // Takes no more lines, and waits until those that wait are out or the deadline has come.
  void finish_until(Instant deadline);

 private:
  void write_until_closed();

  const Write write_;
  const LossLine loss_line_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::string waiting_;
  uint64_t dropped_ = 0;
  bool closed_ = false;
  bool drained_ = false;
  Thread writer_;
};

}  // namespace murel
