#include "linux/descriptor.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "base/thread.h"

namespace murel {

void Descriptor::reset(int descriptor) {
  if (descriptor_ >= 0) {
    close(descriptor_);
  }
  descriptor_ = descriptor;
}

bool wait_for_descriptors(std::span<pollfd> descriptors, Instant deadline) {
  // A stop request is never taken back, so the event need not be read again.
  thread_local const Descriptor stop_event(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  const std::stop_callback wake(this_thread::stop_token(),
                                [event = stop_event.get()] { eventfd_write(event, 1); });
  std::array<pollfd, 8> all{};
  std::ranges::copy(descriptors, all.begin());
  all.at(descriptors.size()) = {stop_event.get(), POLLIN, 0};

  int ready = 0;
  do {
    const Instant now = steady_now();
    const Duration left = deadline > now ? deadline - now : Duration::zero();
    const timespec timeout{left / 1s, (left % 1s).count()};
    ready =
        ppoll(all.data(), descriptors.size() + 1, deadline == kNever ? nullptr : &timeout, nullptr);
  } while (ready < 0 && errno == EINTR);

  std::copy_n(all.begin(), descriptors.size(), descriptors.begin());
  return std::ranges::any_of(descriptors, [](const pollfd& one) { return one.revents != 0; });
}

OsResult<> write_all(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = TEMP_FAILURE_RETRY(write(descriptor, bytes.data(), bytes.size()));
    if (count < 0) {
      return fail(OsError::last());
    }
    bytes.remove_prefix(static_cast<size_t>(count));
  }
  return {};
}

}  // namespace murel
