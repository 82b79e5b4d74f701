// The host without a web view: one JSON message a line, on standard input and output.
#pragma once

#include "host/backend.h"

namespace murel {

[[nodiscard]] Result<HostBackend> make_headless_backend();

// Windows that are only records, and need no display.
std::unique_ptr<WindowSystem> make_record_windows();

}  // namespace murel
