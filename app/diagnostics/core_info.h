// What the build says about itself, to the page and in diagnostic exports.
#pragma once

#include "base/json_record.h"
#include "base/version.h"

namespace murel {

struct CoreInfo {
  static void describe(Fields& fields) {
    fields.computed("core_version", kAppVersion);
    fields.computed("helper_version_hint", kAppVersion);
    fields.computed("platform", kPlatformName);
    fields.computed("arch", kArchitectureName);
  }
};

}  // namespace murel
