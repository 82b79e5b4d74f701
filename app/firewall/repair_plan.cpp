#include "app/firewall/repair_plan.h"

namespace murel {
namespace {

std::string_view display_name(RuleSource source) {
  constexpr auto kNames =
      names("Local", "GroupPolicy", "Dynamic", "Generated", "Hardcoded", "Unknown");
  return kNames.at(static_cast<size_t>(source));
}

void plan_protocol(FirewallRepairPlan& plan, const FirewallPreflight& preflight,
                   Protocol protocol) {
  const FirewallPortVerdict& port = protocol == Protocol::tcp ? preflight.tcp : preflight.udp;
  if (port.repair_mode != FirewallRepairMode::automatic) {
    plan.automatic = false;
    if (port.repair_mode != FirewallRepairMode::elevated_check) {
      plan.blockers.push_back(fmt::format("{}_not_repairable", name_of(protocol)));
      return;
    }
  }
  plan.target_profiles[std::string(name_of(protocol))] = port.target_profiles;
  for (const FirewallProfile profile : port.target_profiles) {
    plan.planned_actions.push_back({PlannedActionKind::create_or_update_allow, protocol, profile,
                                    std::string(managed_rule_name(protocol)),
                                    "LocalSubnet, ApplicationName=Murel.exe, Enabled=true"});
  }
  // The summaries were matched for TCP only. The helper works out the same list, so UDP uses them
  // too.
  for (const FirewallRuleSummary& summary : preflight.rules) {
    const FirewallRule& rule = summary.rule;
    if (summary.blocks() && applies_to(rule.protocol, protocol)) {
      plan.planned_actions.push_back({rule.source == RuleSource::unknown
                                          ? PlannedActionKind::check_block_source
                                          : PlannedActionKind::delete_block,
                                      protocol, port.target_profiles.at(0), rule.name,
                                      fmt::format("source={}", display_name(rule.source))});
    }
  }
}

Json blocks_to_remove(const FirewallRepairPlan& plan) {
  Json rule_names = Json::array();
  for (const FirewallPlannedAction& action : plan.planned_actions) {
    if (action.kind != PlannedActionKind::create_or_update_allow) {
      rule_names.push_back(action.rule_name);
    }
  }
  return rule_names;
}

}  // namespace

void FirewallPlannedAction::describe(Fields& fields) {
  fields.add("kind", kind);
  fields.add("protocol", protocol);
  fields.add("profile", profile);
  fields.add("ruleName", rule_name);
  fields.add("detail", detail);
}

void FirewallRepairPlan::describe(Fields& fields) {
  fields.add("basedOnInspectionFingerprint", based_on_inspection_fingerprint);
  fields.add("planFingerprint", plan_fingerprint);
  fields.add("protocols", protocols);
  fields.add("targetProfiles", target_profiles);
  fields.add("automatic", automatic);
  fields.add("plannedActions", planned_actions);
  fields.add("blockers", blockers);
}

FirewallRepairPlan plan_repair(const FirewallPreflight& preflight, std::string_view interface_id,
                               const std::set<Protocol>& protocols) {
  FirewallRepairPlan plan{.based_on_inspection_fingerprint = preflight.inspection_fingerprint,
                          .protocols = {protocols.begin(), protocols.end()}};
  for (const Protocol protocol : protocols) {
    plan_protocol(plan, preflight, protocol);
  }
  const Json approved = Json::object({{"blocksToRemove", blocks_to_remove(plan)},
                                      {"evaluated", to_json(preflight.evaluated_profiles)},
                                      {"exe", preflight.exe_key},
                                      {"interface", interface_id},
                                      {"policies", value_form(preflight.policy.profiles)},
                                      {"protocols", to_json(plan.protocols)},
                                      {"targetProfiles", to_json(plan.target_profiles)}});
  plan.plan_fingerprint = firewall_fingerprint(approved.dump());
  return plan;
}

}  // namespace murel
