#include "pal/standard_streams.h"

#include <unistd.h>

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

bool write_standard_output(std::string_view bytes) {
  return write_all(STDOUT_FILENO, bytes).has_value();
}

}  // namespace murel
