// The firewall as one plain record, made from the system's raw facts. The value forms are what the
// fingerprints hash, and the helper program may compute those too: they are fixed to the key.
#pragma once

#include "app/firewall/conditions.h"
#include "pal/firewall_facts.h"
#include "pal/network_adapters.h"

namespace murel {

using FirewallProfile = LanNetworkCategory;
using FirewallProfiles = std::vector<FirewallProfile>;

enum class InboundAction { allow, block, unknown };
constexpr auto enum_names(InboundAction) { return names("allow", "block", "unknown"); }

enum class RuleMergeState { allowed, blocked, unknown };
constexpr auto enum_names(RuleMergeState) { return names("allowed", "blocked", "unknown"); }

struct FirewallProfilePolicy {
  FirewallProfile profile = FirewallProfile::public_network;
  std::optional<bool> firewall_enabled{};
  std::optional<bool> block_all_inbound{};
  std::optional<bool> allow_inbound_rules{};
  InboundAction default_inbound_action = InboundAction::unknown;
  RuleMergeState local_rule_merge = RuleMergeState::unknown;
  bool excluded_on_selected_interface = false;

  // The form in the preflight's report.
  void describe(Fields& fields);
};

enum class RuleAction { allow, block };
constexpr auto enum_names(RuleAction) { return names("allow", "block"); }

enum class RuleProtocol { tcp, udp, any, other };
constexpr auto enum_names(RuleProtocol) { return names("tcp", "udp", "any", "other"); }

enum class RuleSource { local, group_policy, dynamic, generated, hardcoded, unknown };
constexpr auto enum_names(RuleSource) {
  return names("local", "group_policy", "dynamic", "generated", "hardcoded", "unknown");
}

// An inbound rule.
struct FirewallRule {
  std::string name{};
  RuleAction action = RuleAction::block;
  bool enabled = false;
  RuleProtocol protocol = RuleProtocol::any;
  // None for a rule of all profiles.
  std::optional<FirewallProfiles> profiles{};
  PortSet local_ports{};
  PortSet remote_ports{};
  AddressSet local_addresses{};
  AddressSet remote_addresses{};
  InterfaceSet interfaces{};
  InterfaceTypeSet interface_types{};
  // As program_key gives it.
  std::optional<std::string> application_name{};
  std::optional<std::string> service_name{};
  std::optional<std::string> group{};
  RuleSource source = RuleSource::unknown;

  FirewallProfiles listed_profiles() const;
};

struct FirewallInspection {
  FirewallProfiles active_profiles{};
  // One for each evaluated profile.
  std::vector<FirewallProfilePolicy> policies{};
  std::vector<FirewallRule> rules{};
  std::string local_policy_modify_state = "unknown";
  std::vector<std::string> diagnostic_warnings{};
  // The firewall's COM interface does not tell where a rule comes from.
  bool sources_known = false;
};

FirewallInspection firewall_inspect(const FirewallFacts& facts, const FirewallProfiles& evaluated,
                                    std::string_view interface_name);

// A program's path in the form in which two are compared.
std::string program_key(const std::string& path);

Json value_form(const std::vector<FirewallProfilePolicy>& policies);
Json value_form(const std::vector<FirewallRule>& rules);

// "sha256:" and the digest in hexadecimal.
std::string firewall_fingerprint(std::string_view text);

}  // namespace murel
