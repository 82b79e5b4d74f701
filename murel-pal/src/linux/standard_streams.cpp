#include "pal/standard_streams.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "base/thread.h"
#include "linux/descriptor.h"

namespace murel {

std::optional<std::string> read_standard_input() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  if (!wait_for_descriptors({&input, 1}, kNever) || this_thread::stop_requested()) {
    return std::nullopt;
  }
  std::array<char, 65'536> buffer;
  const ssize_t count = TEMP_FAILURE_RETRY(read(STDIN_FILENO, buffer.data(), buffer.size()));
  if (count <= 0) {
    return std::nullopt;
  }
  return std::string(buffer.data(), static_cast<size_t>(count));
}

namespace {

bool write_to(int descriptor, std::string_view bytes) {
  // The stream is shared with whoever started us, so it stays blocking. Readiness promises room
  // for PIPE_BUF bytes in a pipe, and a write of no more than that does not block.
  while (!bytes.empty()) {
    pollfd output{descriptor, POLLOUT, 0};
    if (!wait_for_descriptors({&output, 1}, kNever) || this_thread::stop_requested()) {
      return false;
    }
    const ssize_t count = TEMP_FAILURE_RETRY(
        write(descriptor, bytes.data(), std::min<size_t>(bytes.size(), PIPE_BUF)));
    if (count < 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(count));
  }
  return true;
}

}  // namespace

bool write_standard_output(std::string_view bytes) { return write_to(STDOUT_FILENO, bytes); }
bool write_standard_error(std::string_view bytes) { return write_to(STDERR_FILENO, bytes); }

bool standard_error_is_terminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace murel
