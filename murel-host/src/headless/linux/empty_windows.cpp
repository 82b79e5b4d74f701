#include "host/headless.h"

namespace murel {

Result<std::unique_ptr<WindowSystem>> make_empty_windows() { return make_record_windows(); }

}  // namespace murel
