// What the data route and its policy tell the phone link.
#pragma once

#include "app/app_link/app_link_sender.h"

namespace murel {

// The phone link's end of one opening of the route, and the place for what lasts only that long,
// such as a blob in transfer. The route's pump thread calls it.
class RouteReceiver {
 public:
  virtual ~RouteReceiver() = default;

  virtual void on_message(const AppLinkMessage& message) = 0;
  // After 200 ms without a message.
  virtual void on_idle() = 0;
  // The last call.
  virtual void on_lost() = 0;
};

// Its calls may use Esp32RouteState::reset_failures and status, and read the policy; they must not
// close the route or change the policy.
class RouteListener {
 public:
  virtual ~RouteListener() = default;

  // Each opening has a higher generation than the one before.
  virtual std::unique_ptr<RouteReceiver> on_route_opened(uint64_t generation,
                                                         std::shared_ptr<AppLinkSender> sender) = 0;
  // Before the route is closed, so that the cursor can still be hidden through it.
  virtual void on_policy_changed(CursorRoute policy, uint64_t generation) = 0;
};

}  // namespace murel
