#pragma once

#include "base/time.h"
#include "host/host.h"

namespace murel {

// The page shows "main" when its script starts. This waits, and shows it if the page never did.
// Windows without a page stay hidden.
void boot_watchdog(Host& host, Clock& clock);

}  // namespace murel
