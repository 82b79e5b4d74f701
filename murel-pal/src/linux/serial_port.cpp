#include "pal/serial_port.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "base/thread.h"
#include "linux/descriptor.h"

namespace murel {
namespace {

OsResult<> checked(int result) {
  if (result < 0) {
    return fail(OsError::last());
  }
  return {};
}

std::optional<speed_t> speed_of(uint32_t baud_rate) {
  switch (baud_rate) {
    case 115'200: return B115200;
    case 230'400: return B230400;
    case 460'800: return B460800;
    case 921'600: return B921600;
    default: return std::nullopt;
  }
}

OsResult<> configure(int descriptor, speed_t speed) {
  termios settings{};
  MUREL_TRY(checked(tcgetattr(descriptor, &settings)));
  cfmakeraw(&settings);
  settings.c_iflag &= ~(IXOFF | IXANY);
  settings.c_cflag &= ~(CSTOPB | CRTSCTS);
  settings.c_cflag |= CLOCAL | CREAD;
  MUREL_TRY(checked(cfsetspeed(&settings, speed)));
  MUREL_TRY(checked(tcsetattr(descriptor, TCSANOW, &settings)));
  // May fail: a pseudo-terminal has no modem lines.
  const int lines = TIOCM_DTR | TIOCM_RTS;
  ioctl(descriptor, TIOCMBIC, &lines);
  return {};
}

class TerminalPort final : public SerialPort {
 public:
  explicit TerminalPort(Descriptor descriptor) : descriptor_(std::move(descriptor)) {}

  OsResult<size_t> read(std::span<uint8_t> buffer) override {
    if (!wait_for(POLLIN, deadline_after(kReadTimeout))) {
      return 0;
    }
    const ssize_t count =
        TEMP_FAILURE_RETRY(::read(descriptor_.get(), buffer.data(), buffer.size()));
    if (count > 0) {
      return static_cast<size_t>(count);
    }
    // An empty read of a ready terminal is a hang-up.
    const OsError error = count == 0 ? OsError{EIO} : OsError::last();
    if (error.code == EAGAIN) {
      return 0;
    }
    return fail(error);
  }

  OsResult<Written> write(ByteView bytes) override {
    const Instant start = steady_now();
    const Instant deadline = start + kWriteTimeout;
    OsResult<size_t> written = write_some(bytes);
    const Duration submit_time = steady_now() - start;
    while (written && *written < bytes.size() && steady_now() < deadline &&
           wait_for(POLLOUT, deadline)) {
      written =
          write_some(bytes.subspan(*written)).map([&](size_t more) { return *written + more; });
    }
    MUREL_TRY(written);
    return Written{*written, submit_time};
  }

  // tcdrain has no time-out; a stop request ends it by discarding what has not left.
  OsResult<> flush() override {
    if (this_thread::stop_requested()) {
      return fail(OsError{ECANCELED});
    }
    const std::stop_callback discard(this_thread::stop_token(),
                                     [this] { tcflush(descriptor_.get(), TCOFLUSH); });
    return checked(static_cast<int>(TEMP_FAILURE_RETRY(tcdrain(descriptor_.get()))));
  }

 private:
  bool wait_for(short event, Instant deadline) const {
    pollfd wanted{descriptor_.get(), event, 0};
    return wait_for_descriptors({&wanted, 1}, deadline);
  }

  OsResult<size_t> write_some(ByteView bytes) const {
    const ssize_t count =
        TEMP_FAILURE_RETRY(::write(descriptor_.get(), bytes.data(), bytes.size()));
    if (count < 0 && errno != EAGAIN) {
      return fail(OsError::last());
    }
    return count < 0 ? 0 : static_cast<size_t>(count);
  }

  const Descriptor descriptor_;
};

}  // namespace

OsResult<std::unique_ptr<SerialPort>> com_port_open(const std::string& name, uint32_t baud_rate) {
  const std::optional<speed_t> speed = speed_of(baud_rate);
  if (!speed) {
    return fail(OsError{EINVAL});
  }
  Descriptor descriptor(open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  MUREL_TRY(checked(descriptor.get()));
  MUREL_TRY(checked(flock(descriptor.get(), LOCK_EX | LOCK_NB)));
  MUREL_TRY(configure(descriptor.get(), *speed));
  return std::make_unique<TerminalPort>(std::move(descriptor));
}

SerialPortNameFacts serial_port_name_facts(const std::string& name) {
  // stat follows links, such as those of /dev/serial/by-id, to the node itself.
  struct stat node {};
  if (stat(name.c_str(), &node) != 0 || !S_ISCHR(node.st_mode)) {
    return {};
  }
  return {.device = static_cast<uint64_t>(node.st_rdev)};
}

bool is_port_gone(const OsError& error) {
  return error.code == EIO || error.code == ENXIO || error.code == ENODEV || error.code == EPIPE;
}

// Another program's hold on the port is the lock's EWOULDBLOCK, never one of these.
bool is_port_denied(const OsError& error) { return error.code == EACCES || error.code == EPERM; }

}  // namespace murel
