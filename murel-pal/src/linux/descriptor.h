// Owned file descriptors, and waiting on them.
#pragma once

#include <poll.h>

#include <span>
#include <utility>

#include "base/os_error.h"
#include "base/time.h"

namespace murel {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  Descriptor(Descriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    reset(std::exchange(other.descriptor_, -1));
    return *this;
  }
  ~Descriptor() { reset(); }

  int get() const { return descriptor_; }
  explicit operator bool() const { return descriptor_ >= 0; }
  void reset(int descriptor = -1);

 private:
  int descriptor_ = -1;
};

// Waits until a descriptor is ready (see its revents), the deadline passes or the calling thread is
// asked to stop; true in the first case. Takes at most seven; negative ones are passed over.
bool wait_for_descriptors(std::span<pollfd> descriptors, Instant deadline);

// For a blocking descriptor.
[[nodiscard]] OsResult<> write_all(int descriptor, std::string_view bytes);

}  // namespace murel
