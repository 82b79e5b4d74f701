// Names the way in which a pass's landings are wrong. A pure function.
#pragma once

#include "app/cursor_link/self_test/records.h"

namespace murel {

enum class DirectionVerdict {
  identity,
  no_landings,
  inconclusive,
  // From here on, the mapping is at fault.
  bar_hit,
  axis_swapped,
  x_flipped,
  y_flipped,
  rot90,
  rot180,
  rot270,
  letterbox_mismatch,
  offset,
};
constexpr auto enum_names(DirectionVerdict) {
  return names("identity", "no_landings", "inconclusive", "bar_hit", "axis_swapped", "x_flipped",
               "y_flipped", "rot90", "rot180", "rot270", "letterbox_mismatch", "offset");
}

constexpr bool is_mapping_problem(DirectionVerdict verdict) {
  return verdict >= DirectionVerdict::bar_hit;
}

DirectionVerdict classify_landings(std::span<const SelfTestPointRecord> points);

}  // namespace murel
