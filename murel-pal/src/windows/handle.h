// Owned kernel handles, and waiting on them.
#pragma once

#include <windows.h>

#include <optional>
#include <span>
#include <utility>

#include "base/os_error.h"
#include "base/time.h"

namespace murel {

class Handle {
 public:
  Handle() = default;
  // Either of the system's two values for "no handle" gives an empty one.
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    reset();
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~Handle() { reset(); }

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void reset();

 private:
  HANDLE handle_ = nullptr;
};

// The thread's last error when a call answered FALSE.
[[nodiscard]] OsResult<> checked(BOOL succeeded);

// The index of the first signalled handle of at most seven; none at the deadline or when the
// calling thread is asked to stop.
std::optional<size_t> wait_for_handles(std::span<const HANDLE> handles, Instant deadline);

// For a handle that is not overlapped.
[[nodiscard]] OsResult<> write_all(HANDLE handle, std::string_view bytes);

}  // namespace murel
