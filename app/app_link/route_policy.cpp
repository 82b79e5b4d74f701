#include "app/app_link/route_policy.h"

#include "app/app_link/log.h"

namespace murel {

DataRoutePolicy DataRoutePolicyState::get() const {
  const std::lock_guard lock(mutex_);
  return policy_;
}

void DataRoutePolicyState::set(CursorRoute route) {
  const std::lock_guard change(change_mutex_);
  if (route == policy_.route) {
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    policy_ = {route, policy_.generation + 1};
  }
  kAppLinkLog.info("data route policy changed policy={} generation={}", name_of(route),
                   policy_.generation);
  if (listener_ != nullptr) {
    listener_->on_policy_changed(route, policy_.generation);
  }
  if (route == CursorRoute::lan) {
    route_.close();
  } else {
    route_.clear_backoff();
  }
}

}  // namespace murel
