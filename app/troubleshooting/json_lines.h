#pragma once

#include "base/files.h"
#include "base/json.h"

namespace murel {

// The objects of a JSON-lines file, with their keys as written. A damaged line is skipped, and a
// missing file has none.
[[nodiscard]] OsResult<Json::Array> read_json_objects(const Path& file);

}  // namespace murel
