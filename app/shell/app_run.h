// The application's entry point, shared by the program with a web view and the one without.
#pragma once

#include <functional>

#include "host/backend.h"
#include "pal/folders.h"

namespace murel {

using BackendFactory = std::function<Result<HostBackend>(const Folders& folders)>;

// Runs on the process's first thread until the application exits, and answers the exit code.
[[nodiscard]] Result<int> app_run(const BackendFactory& make_backend);

}  // namespace murel
