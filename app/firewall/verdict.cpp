#include "app/firewall/verdict.h"

#include <algorithm>

#include "base/text.h"

namespace murel {
namespace {

using Verdict = FirewallVerdict;
using Mode = FirewallRepairMode;

// A port has the first of these that one of its profiles has.
constexpr std::pair<Verdict, const char*> kVerdictsByWeight[] = {
    {Verdict::policy_blocked, "policy_blocked"},
    {Verdict::blocked_explicit, "matching_block"},
    {Verdict::missing_allow, "no_allow_rule"},
    {Verdict::ambiguous, "ambiguous_rule"},
    {Verdict::inspection_failed, "inspection_failed"},
    {Verdict::rules_allow, "rules_allow"},
};

FirewallConfidence confidence_in(Verdict verdict) {
  switch (verdict) {
    case Verdict::policy_blocked:
    case Verdict::blocked_explicit:
    case Verdict::missing_allow: return FirewallConfidence::confirmed;
    case Verdict::rules_allow: return FirewallConfidence::configuration_only;
    default: return FirewallConfidence::unknown;
  }
}

bool rules_can_mend(Verdict verdict) {
  return verdict == Verdict::blocked_explicit || verdict == Verdict::missing_allow;
}

RuleMatch program_match(const FirewallRule& rule, const MatchContext& context) {
  if (rule.service_name) {
    return RuleMatch::indeterminate;
  }
  return equals_ignoring_case(rule.application_name.value_or(context.exe_key), context.exe_key)
             ? RuleMatch::matches
             : RuleMatch::does_not_match;
}

// None when it comes down to the rules.
std::optional<Verdict> verdict_of_policy(const FirewallProfilePolicy& policy) {
  if (!policy.firewall_enabled) {
    return Verdict::inspection_failed;
  }
  if (!*policy.firewall_enabled || policy.excluded_on_selected_interface) {
    return Verdict::rules_allow;
  }
  if (policy.block_all_inbound == true) {
    return Verdict::policy_blocked;
  }
  if (!policy.block_all_inbound || !policy.allow_inbound_rules) {
    return Verdict::inspection_failed;
  }
  if (*policy.allow_inbound_rules) {
    return std::nullopt;
  }
  switch (policy.default_inbound_action) {
    case InboundAction::allow: return Verdict::rules_allow;
    case InboundAction::block: return Verdict::policy_blocked;
    default: return Verdict::inspection_failed;
  }
}

Verdict verdict_of_rules(RuleMatch best_block, InboundAction by_default, RuleMatch best_allow) {
  if (best_block != RuleMatch::does_not_match) {
    return best_block == RuleMatch::matches ? Verdict::blocked_explicit : Verdict::ambiguous;
  }
  if (by_default != InboundAction::block) {
    return by_default == InboundAction::allow ? Verdict::rules_allow : Verdict::inspection_failed;
  }
  if (best_allow != RuleMatch::does_not_match) {
    return best_allow == RuleMatch::matches ? Verdict::rules_allow : Verdict::ambiguous;
  }
  return Verdict::missing_allow;
}

struct RepairDecision {
  Mode mode = Mode::none;
  const char* reason = nullptr;
};

class PortJudge {
 public:
  PortJudge(const FirewallInspection& inspection, const MatchContext& context, uint16_t port,
            Protocol protocol)
      : inspection_(inspection), context_(context), protocol_(protocol), result_{.port = port} {}

  FirewallPortVerdict judge(HelperRepair helper) && {
    for (const FirewallProfilePolicy& policy : inspection_.policies) {
      const std::optional<Verdict> by_policy = verdict_of_policy(policy);
      const Verdict verdict = by_policy ? *by_policy : match_rules(policy);
      result_.profile_results.push_back({policy.profile, verdict});
      if (rules_can_mend(verdict)) {
        result_.target_profiles.push_back(policy.profile);
      }
    }
    pick_verdict();
    add_reason(some_allow_matches_ ? "matching_allow" : nullptr);
    add_reason(!matching_blocks_.empty() ? "matching_local_app_block" : nullptr);
    const RepairDecision repair = decide_repair(helper);
    result_.repair_mode = repair.mode;
    add_reason(repair.reason);
    return std::move(result_);
  }

 private:
  void add_reason(const char* code) {
    if (code != nullptr) {
      result_.reason_codes.emplace_back(code);
    }
  }

  Verdict match_rules(const FirewallProfilePolicy& policy) {
    RuleMatch best_block = RuleMatch::does_not_match;
    RuleMatch best_allow = RuleMatch::does_not_match;
    for (const FirewallRule& rule : inspection_.rules) {
      const RuleMatch match =
          firewall_rule_match(rule, context_, policy.profile, protocol_, result_.port);
      RuleMatch& best = rule.action == RuleAction::block ? best_block : best_allow;
      best = std::min(best, match);
      if (rule.action == RuleAction::block && match == RuleMatch::matches) {
        matching_blocks_.push_back(&rule);
      }
    }
    some_allow_matches_ = some_allow_matches_ || best_allow == RuleMatch::matches;
    return verdict_of_rules(best_block, policy.default_inbound_action, best_allow);
  }

  bool some_profile_has(Verdict verdict) const {
    return std::ranges::count(result_.profile_results, verdict, &FirewallProfileResult::verdict) >
           0;
  }

  void pick_verdict() {
    for (const auto& [verdict, reason] : kVerdictsByWeight) {
      if (some_profile_has(verdict) ||
          (result_.profile_results.empty() && verdict == Verdict::ambiguous)) {
        result_.verdict = verdict;
        add_reason(reason);
        return;
      }
    }
  }

  RepairDecision decide_repair(HelperRepair helper) const {
    switch (result_.verdict) {
      case Verdict::rules_allow: return {};
      case Verdict::policy_blocked: return {Mode::contact_it, "policy_blocked"};
      case Verdict::ambiguous: return {Mode::manual, "ambiguous"};
      case Verdict::blocked_explicit:
      case Verdict::missing_allow: break;
      default: return {Mode::manual, "inspection_failed"};
    }
    if (const std::optional<RepairDecision> obstacle = find_obstacle()) {
      return *obstacle;
    }
    // There is one profile by now, and it has matching blocks exactly when they are what is wrong.
    const bool removable = std::ranges::all_of(matching_blocks_, [this](const FirewallRule* rule) {
      return rule->profiles == result_.target_profiles && name_is_ours(rule->name);
    });
    if (inspection_.sources_known) {
      return removable ? RepairDecision{Mode::automatic}
                       : RepairDecision{Mode::manual, "block_not_locally_removable"};
    }
    if (helper == HelperRepair::offered) {
      return removable ? RepairDecision{Mode::elevated_check}
                       : RepairDecision{Mode::manual, "elevated_check_conditions_unmet"};
    }
    return {Mode::manual, "helper_repair_unavailable"};
  }

  std::optional<RepairDecision> find_obstacle() const {
    if (some_profile_has(Verdict::ambiguous) || some_profile_has(Verdict::inspection_failed)) {
      return {{Mode::manual, "undecided_profile_present"}};
    }
    const std::vector<FirewallProfilePolicy>& policies = inspection_.policies;
    if (std::ranges::count(policies, FirewallProfile::domain, &FirewallProfilePolicy::profile) >
        0) {
      return {{Mode::manual, "domain_profile_present"}};
    }
    if (policies.size() != 1) {
      return {{Mode::manual, "multiple_evaluated_profiles"}};
    }
    if (policies.front().local_rule_merge != RuleMergeState::allowed) {
      return {{Mode::contact_it, "local_rule_merge_blocked"}};
    }
    if (!name_is_ours(managed_rule_name(protocol_))) {
      return {{Mode::manual, "managed_rule_name_conflict"}};
    }
    return std::nullopt;
  }

  // Windows changes and deletes rules by name, so every rule of that name must be this program's.
  bool name_is_ours(std::string_view name) const {
    return std::ranges::all_of(inspection_.rules, [&](const FirewallRule& rule) {
      return !equals_ignoring_case(rule.name, name) ||
             (rule.application_name &&
              equals_ignoring_case(*rule.application_name, context_.exe_key) &&
              (!inspection_.sources_known || rule.source == RuleSource::local));
    });
  }

  const FirewallInspection& inspection_;
  const MatchContext& context_;
  const Protocol protocol_;
  FirewallPortVerdict result_;
  std::vector<const FirewallRule*> matching_blocks_;
  bool some_allow_matches_ = false;
};

}  // namespace

void FirewallProfileResult::describe(Fields& fields) {
  fields.add("profile", profile);
  fields.add("verdict", verdict);
  fields.computed("confidence", name_of(confidence_in(verdict)));
}

void FirewallPortVerdict::describe(Fields& fields) {
  fields.add("port", port);
  fields.add("verdict", verdict);
  fields.computed("confidence", name_of(confidence_in(verdict)));
  fields.add("repairMode", repair_mode);
  fields.add("reasonCodes", reason_codes);
  fields.add("targetProfiles", target_profiles);
  fields.add("profileResults", profile_results);
}

RuleMatch firewall_rule_match(const FirewallRule& rule, const MatchContext& context,
                              FirewallProfile profile, Protocol protocol, uint16_t port) {
  if (!rule.enabled || !applies_to(rule.protocol, protocol) ||
      std::ranges::count(rule.listed_profiles(), profile) == 0) {
    return RuleMatch::does_not_match;
  }
  return std::max({
      program_match(rule, context),
      covers(rule.local_ports, port),
      // The phone's own port is not known.
      rule.remote_ports.kind == PortSet::Kind::any ? RuleMatch::matches : RuleMatch::indeterminate,
      covers(rule.local_addresses, {context.address.ip, 32}),
      covers(rule.remote_addresses, context.address),
      covers(rule.interfaces, context.interface_id, context.interface_name),
      covers(rule.interface_types, context.interface_type),
  });
}

FirewallPortVerdict firewall_port_verdict(const FirewallInspection& inspection,
                                          const MatchContext& context, HelperRepair helper,
                                          std::optional<uint16_t> port, Protocol protocol) {
  if (!port) {
    return {.reason_codes = {"listener_not_ready"}};
  }
  return PortJudge(inspection, context, *port, protocol).judge(helper);
}

}  // namespace murel
