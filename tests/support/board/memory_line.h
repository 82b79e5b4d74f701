// A simulated board behind an in-memory serial port, for tests that need a port to misbehave on cue
// or that also run on Windows. Any thread may use it; it must outlive the ports that it opens.
#pragma once

#include <condition_variable>
#include <deque>

#include "pal/serial_port.h"
#include "tests/support/board/simulated_board.h"

namespace murel::test {

// This system's error for a device that has gone.
OsError port_gone_error();

class MemoryLine {
 public:
  using Opener = std::function<decltype(com_port_open)>;

  explicit MemoryLine(Firmware firmware = {});

  SimulatedBoard& board() { return board_; }
  // Opens this line under any name, one port at a time.
  Opener opener();
  bool is_open() const;

  // The outcomes of the next writes: an error, or so many bytes at most.
  void script_writes(std::initializer_list<OsResult<size_t>> outcomes);
  // While held, a write does not return.
  void hold_writes(bool held);
  // While stalled, every write times out empty.
  void stall(bool stalled);
  // Unplugged, nothing opens, and a port that was open fails for good.
  void set_plugged(bool plugged);
  // Those begun so far.
  size_t writes() const;

 private:
  class Port;

  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<uint8_t> uplink_;
  std::deque<OsResult<size_t>> scripted_;
  size_t writes_ = 0;
  bool open_ = false;
  bool held_ = false;
  bool stalled_ = false;
  bool plugged_ = true;
  bool broken_ = false;
  SimulatedBoard board_;
};

}  // namespace murel::test
