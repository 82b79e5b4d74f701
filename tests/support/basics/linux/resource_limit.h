// Lowers one of the process's resource limits for a while, so that a test can meet the failure
// that the limit causes. For the test's own thread; the limit holds for the whole process.
#pragma once

#include <sys/resource.h>

#include "base/scope_exit.h"

namespace murel::test {

// The soft limit is `value` until the returned object goes.
inline auto limit(decltype(RLIMIT_FSIZE) resource, rlim_t value) {
  rlimit before{};
  getrlimit(resource, &before);
  const rlimit lowered{value, before.rlim_max};
  setrlimit(resource, &lowered);
  return ScopeExit([resource, before] { setrlimit(resource, &before); });
}

}  // namespace murel::test
