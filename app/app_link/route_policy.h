// Where the phone link is to run, as the user chose. Any thread may use it.
#pragma once

#include "app/app_link/esp32_route.h"

namespace murel {

struct DataRoutePolicy {
  CursorRoute route = CursorRoute::lan;
  // Counts the changes.
  uint64_t generation = 0;

  void describe(Fields& fields) {
    fields.computed("policy", route == CursorRoute::lan ? "lanOnly" : "esp32UsbOnly");
    fields.add("generation", generation);
  }
};

class DataRoutePolicyState {
 public:
  explicit DataRoutePolicyState(Esp32RouteState& route) : route_(route) {}

  // Before the first change.
  void set_listener(RouteListener& listener) { listener_ = &listener; }

  // Never waits.
  DataRoutePolicy get() const;
  // A change to the LAN returns once the bridge's route is closed.
  void set(CursorRoute route);

 private:
  Esp32RouteState& route_;
  RouteListener* listener_ = nullptr;
  // Keeps the notices in the order of the changes.
  std::mutex change_mutex_;
  mutable std::mutex mutex_;
  DataRoutePolicy policy_;
};

}  // namespace murel
