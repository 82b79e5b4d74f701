// One pass of the self-test: turn the phone, tap the planned points, note where they land, and ask
// whether the geometry stayed the same. It runs on the sweep's thread.
#pragma once

#include "app/cursor_link/self_test/sweep_context.h"

namespace murel {

inline constexpr std::array kSelfTestDirections{SelfTestDirection::portrait,
                                                SelfTestDirection::landscape,
                                                SelfTestDirection::reverse_landscape};

struct PassPlan {
  SelfTestDirection direction = SelfTestDirection::portrait;
  uint32_t attempt = 0;
  int32_t requested_display_id = 0;
  // In percent of the panel.
  std::span<const PlanePoint> points;
  // Of the whole sweep, for the page's progress bar.
  uint64_t points_before = 0;
  uint64_t points_overall = 0;
};

[[nodiscard]] Result<SelfTestPass> self_test_probe_direction(SweepContext& sweep,
                                                             ArtifactWriter& artifact,
                                                             const PassPlan& plan);

}  // namespace murel
