// The report on both of the phone's ports, with a fingerprint of all that it was judged on.
#pragma once

#include "app/firewall/verdict.h"
#include "app/lan/lan_network.h"

namespace murel {

// None for a listener that does not run.
struct LanPorts {
  std::optional<uint16_t> tcp{};
  std::optional<uint16_t> udp{};

  bool operator==(const LanPorts&) const = default;
};

struct SelectedNetwork {
  LanCandidate candidate{};
  LanSelectionReason selection_reason = LanSelectionReason::none;
  bool requires_confirmation = false;

  void describe(Fields& fields);
};

// What a preflight is asked about.
struct PreflightSubject {
  uint64_t generation = 0;
  std::string requested_interface_id{};
  std::optional<SelectedNetwork> network{};
  std::string exe_path{};
  LanPorts ports{};
};

struct FirewallRuleSummary {
  FirewallRule rule{};
  // For TCP, on the first evaluated profile.
  RuleMatch match = RuleMatch::does_not_match;

  bool blocks() const { return rule.action == RuleAction::block && match == RuleMatch::matches; }
  void describe(Fields& fields);
};

struct FirewallPolicyReport {
  std::string local_policy_modify_state = "unknown";
  std::vector<FirewallProfilePolicy> profiles{};

  void describe(Fields& fields);
};

struct FirewallPreflight {
  PreflightSubject subject{};
  std::string exe_key{};
  std::string inspection_fingerprint{};
  FirewallProfiles active_profiles{};
  FirewallProfiles evaluated_profiles{};
  FirewallPolicyReport policy{};
  FirewallPortVerdict tcp{};
  FirewallPortVerdict udp{};
  std::vector<FirewallRuleSummary> rules{};
  std::vector<std::string> diagnostic_warnings{};

  void describe(Fields& fields);
};

// The subject has a network.
FirewallPreflight judge_preflight(const PreflightSubject& subject, const FirewallFacts& facts,
                                  HelperRepair helper);
FirewallPreflight failed_preflight(const PreflightSubject& subject, const std::string& reason);

}  // namespace murel
