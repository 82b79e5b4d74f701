// Short ways to write a profile in a test.
#pragma once

#include <string_view>

#include "base/json.h"

namespace murel::test {

// JSON in which ' stands for ".
Json loose_json(std::string_view text);

// Fills the mapping's `shortcuts` from its single keys, as an editor does, unless it has them.
Json with_shortcuts(Json mapping);

// A scene from its mappings in loose JSON, each followed by a comma (the last need not be).
Json scene_of(std::string_view name, std::string_view mappings);

// A load payload for a screen of 1000 × 1000 pixels, so that a percent is ten of them.
Json profile_of_scenes(Json::Array scenes);
Json profile_of(std::string_view mappings);

}  // namespace murel::test
