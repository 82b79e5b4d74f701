// Whether the phone gets through on one port, and what could be done when it does not.
// Pure functions of an inspection.
#pragma once

#include "app/firewall/inspection.h"

namespace murel {

enum class FirewallVerdict {
  unsupported_platform,
  inspection_failed,
  rules_allow,
  policy_blocked,
  blocked_explicit,
  ambiguous,
  missing_allow,
};
constexpr auto enum_names(FirewallVerdict) {
  return names("unsupported_platform", "inspection_failed", "rules_allow", "policy_blocked",
               "blocked_explicit", "ambiguous", "missing_allow");
}

enum class FirewallConfidence { confirmed, configuration_only, unknown };
constexpr auto enum_names(FirewallConfidence) {
  return names("confirmed", "configuration_only", "unknown");
}

enum class FirewallRepairMode { automatic, elevated_check, contact_it, manual, none };
constexpr auto enum_names(FirewallRepairMode) {
  return names("automatic", "elevated_check", "contact_it", "manual", "none");
}

enum class Protocol { tcp, udp };
constexpr auto enum_names(Protocol) { return names("tcp", "udp"); }

// The allow rule that a repair makes.
constexpr std::string_view managed_rule_name(Protocol protocol) {
  return protocol == Protocol::tcp ? "Murel.Lan.Tcp" : "Murel.Lan.Udp";
}

constexpr bool applies_to(RuleProtocol rule, Protocol protocol) {
  return rule == RuleProtocol::any ||
         rule == (protocol == Protocol::tcp ? RuleProtocol::tcp : RuleProtocol::udp);
}

// The selected interface and this program: what rules are matched against.
struct MatchContext {
  std::string interface_id{};
  std::string interface_name{};
  std::string exe_key{};
  Subnet address{};
  InterfaceType interface_type = InterfaceType::lan;
};

struct FirewallProfileResult {
  FirewallProfile profile = FirewallProfile::public_network;
  FirewallVerdict verdict = FirewallVerdict::inspection_failed;

  void describe(Fields& fields);
};

struct FirewallPortVerdict {
  uint16_t port = 0;
  FirewallVerdict verdict = FirewallVerdict::inspection_failed;
  FirewallRepairMode repair_mode = FirewallRepairMode::none;
  std::vector<std::string> reason_codes{};
  FirewallProfiles target_profiles{};
  std::vector<FirewallProfileResult> profile_results{};

  void describe(Fields& fields);
};

enum class HelperRepair { unavailable, offered };

RuleMatch firewall_rule_match(const FirewallRule& rule, const MatchContext& context,
                              FirewallProfile profile, Protocol protocol, uint16_t port);

// `port` is none when its listener does not run.
FirewallPortVerdict firewall_port_verdict(const FirewallInspection& inspection,
                                          const MatchContext& context, HelperRepair helper,
                                          std::optional<uint16_t> port, Protocol protocol);

}  // namespace murel
