#include "app/app_link/route_commands.h"

#include "app/app_link/route_policy.h"

namespace murel {
namespace {

struct ConnectionIntentArgs {
  std::string effective_method;

  void describe(Fields& fields) {
    fields.record("ConnectionIntentArgs");
    fields.required("effectiveMethod", effective_method);
  }
};

Result<> connection_intent_set(DataRoutePolicyState& policy, const ConnectionIntentArgs& args) {
  if (args.effective_method != "esp32" && args.effective_method != "aoa") {
    return fail("invalid_connection_method");
  }
  policy.set(args.effective_method == "esp32" ? CursorRoute::esp32_usb : CursorRoute::lan);
  return {};
}

}  // namespace

void register_route_commands(CommandTable& commands) {
  commands.add("esp32_route_status", {}, &Esp32RouteState::status);
  commands.add("esp32_route_retry_now", {}, &Esp32RouteState::clear_backoff);
  commands.add_in_lane("route", "data_route_policy", {}, &DataRoutePolicyState::get);
  commands.add_in_lane("route", "connection_intent_set", {"state", "args"}, &connection_intent_set);
}

}  // namespace murel
