// As it stands it compiles, and with any DROP_* case it must not.
#include <functional>

#include "base/result.h"

namespace murel::dropped_result {

// Without [[nodiscard]]: the type alone must be enough.
Result<int> count() { return 1; }

void caller() {
  ignore_error(count(), "the one way to drop a result");
#if defined(DROP_CALL)
  count();
#elif defined(DROP_CALLBACK)
  const std::function<Result<>()> callback;
  callback();
#elif defined(DROP_MAPPED)
  count().map([](int value) { return value + 1; });
#elif defined(DROP_MAPPED_ERROR)
  count().map_error([](const std::string& error) { return error.size(); });
#endif
}

}  // namespace murel::dropped_result
