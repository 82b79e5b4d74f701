// Joins the phone link to the bridge's data route and to the policy that chooses the route.
#pragma once

#include "app/app_link/route_policy.h"
#include "app/cursor_link/cursor_link_state.h"

namespace murel {

class BridgeRoute final : public RouteListener {
 public:
  BridgeRoute(CursorLinkState& state, Esp32RouteState& route, DataRoutePolicyState& policy);
  // The route's pump thread calls into the phone link.
  ~BridgeRoute() override { route_.close(); }

  std::unique_ptr<RouteReceiver> on_route_opened(uint64_t generation,
                                                 std::shared_ptr<AppLinkSender> sender) override;
  void on_policy_changed(CursorRoute policy, uint64_t generation) override;

 private:
  CursorLinkState& state_;
  Esp32RouteState& route_;
};

}  // namespace murel
