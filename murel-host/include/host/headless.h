// The host without a web view: one JSON message a line, on standard input and output.
#pragma once

#include "host/backend.h"

namespace murel {

[[nodiscard]] Result<HostBackend> make_headless_backend();

// Windows without a page: real ones on Windows, records on Linux.
[[nodiscard]] Result<std::unique_ptr<WindowSystem>> make_empty_windows();
// Windows that are only records, and need no display.
std::unique_ptr<WindowSystem> make_record_windows();

}  // namespace murel
