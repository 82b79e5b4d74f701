#include "tests/support/board/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

namespace murel::test {
namespace {

bool wait_for(int descriptor, short event, Duration timeout) {
  pollfd wanted{descriptor, event, 0};
  return poll(&wanted, 1, static_cast<int>(whole_millis(timeout))) > 0;
}

}  // namespace

PseudoTerminal::PseudoTerminal() : far_(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
  std::array<char, 64> name{};
  if (far_ < 0 || unlockpt(far_) != 0 || ptsname_r(far_, name.data(), name.size()) != 0) {
    throw std::runtime_error("no pseudo-terminal: " + OsError::last().text());
  }
  path_ = name.data();
  near_ = open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  // Or it would echo what the board says before the application has opened the port.
  termios settings{};
  tcgetattr(near_, &settings);
  cfmakeraw(&settings);
  tcsetattr(near_, TCSANOW, &settings);
}

PseudoTerminal::~PseudoTerminal() {
  close(near_);
  close(far_);
}

size_t PseudoTerminal::read(std::span<uint8_t> buffer, Duration timeout) const {
  const ssize_t count =
      wait_for(far_, POLLIN, timeout) ? ::read(far_, buffer.data(), buffer.size()) : 0;
  return count > 0 ? static_cast<size_t>(count) : 0;
}

void PseudoTerminal::write(ByteView bytes) const {
  while (!bytes.empty() && wait_for(far_, POLLOUT, 1s)) {
    const ssize_t count = ::write(far_, bytes.data(), bytes.size());
    bytes = bytes.subspan(count > 0 ? static_cast<size_t>(count) : 0);
  }
}

void PseudoTerminal::stop_flow(bool stopped) const { tcflow(near_, stopped ? TCOOFF : TCOON); }

}  // namespace murel::test
