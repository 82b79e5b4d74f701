// Where a touch must land, from what the phone says about its displays. Pure functions.
#pragma once

#include "app/cursor_link/self_test/records.h"

namespace murel {

// Fails with "display_params_untrusted" or "topology_ambiguous".
[[nodiscard]] Result<GeometryModel> self_test_geometry_model(const Json& display_state,
                                                             const CaptureGeometry& capture);
// `percent` is the touch, in percent of the panel.
Expectation self_test_derive_expectation(const SelfTestDirectionRecord& record, PlanePoint percent);
DeriveInfo self_test_judge_point(const Expectation& expectation,
                                 const std::optional<LandInfo>& land);

// Whether the display state's own size or rotation contradicts the model of the built-in panel.
bool runtime_geometry_disagrees(const SelfTestDirectionRecord& record);
// A display other than this one that the phone could be asked to capture on.
std::optional<int32_t> display_state_other_display_id(const Json& display_state, int32_t id);

}  // namespace murel
