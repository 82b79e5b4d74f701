#pragma once

#include "base/time.h"
#include "host/window.h"

namespace murel {

// The page shows "main" when its script starts. This waits, and shows it if the page never did.
void boot_watchdog(WindowManager& windows, Clock& clock);

}  // namespace murel
