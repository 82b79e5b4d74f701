// What a repair would change. The user approves its fingerprint, and only that plan is run.
#pragma once

#include <set>

#include "app/firewall/preflight.h"

namespace murel {

enum class PlannedActionKind { create_or_update_allow, delete_block, check_block_source };
constexpr auto enum_names(PlannedActionKind) {
  return names("create_or_update_allow", "delete_block", "check_block_source");
}

struct FirewallPlannedAction {
  PlannedActionKind kind = PlannedActionKind::create_or_update_allow;
  Protocol protocol = Protocol::tcp;
  FirewallProfile profile = FirewallProfile::public_network;
  std::string rule_name{};
  std::string detail{};

  void describe(Fields& fields);
};

struct FirewallRepairPlan {
  std::string based_on_inspection_fingerprint{};
  std::string plan_fingerprint{};
  std::vector<Protocol> protocols{};
  // By the protocol's name.
  std::map<std::string, FirewallProfiles> target_profiles{};
  bool automatic = true;
  std::vector<FirewallPlannedAction> planned_actions{};
  std::vector<std::string> blockers{};

  void describe(Fields& fields);
};

FirewallRepairPlan plan_repair(const FirewallPreflight& preflight, std::string_view interface_id,
                               const std::set<Protocol>& protocols);

}  // namespace murel
