// The far end of a pseudo-terminal whose near end the application opens as a serial port. Linux
// only. One thread reads; another may write.
#pragma once

#include "base/bytes.h"
#include "tests/support/basics/basics.h"

namespace murel::test {

class PseudoTerminal {
 public:
  PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  // The near end then sees a hang-up.
  ~PseudoTerminal();

  const Path& path() const { return path_; }
  // 0 when nothing comes in time.
  size_t read(std::span<uint8_t> buffer, Duration timeout) const;
  // What nobody makes room for within a second is dropped, as a real line would.
  void write(ByteView bytes) const;
  // While stopped, the near end can write nothing.
  void stop_flow(bool stopped) const;

 private:
  int far_ = -1;
  // Held open so that the far end sees no hang-up between two users.
  int near_ = -1;
  Path path_;
};

}  // namespace murel::test
