#include "app/firewall/inspection.h"

#include <algorithm>

#include "base/crypto.h"
#include "base/text.h"

namespace murel {
namespace {

constexpr int32_t kAllProfiles = 0x7FFFFFFF;
constexpr int32_t kActionAllow = 1;

int32_t bit_of(FirewallProfile profile) {
  constexpr std::array kBits{kFirewallProfileDomain, kFirewallProfilePrivate,
                             kFirewallProfilePublic};
  return kBits.at(static_cast<size_t>(profile));
}

FirewallProfiles profiles_in(int32_t mask) {
  FirewallProfiles profiles{FirewallProfile::domain, FirewallProfile::private_network,
                            FirewallProfile::public_network};
  std::erase_if(profiles, [&](FirewallProfile profile) { return (mask & bit_of(profile)) == 0; });
  return profiles;
}

RuleProtocol protocol_of(std::optional<int32_t> number) {
  switch (number.value_or(256)) {
    case 6: return RuleProtocol::tcp;
    case 17: return RuleProtocol::udp;
    case 256: return RuleProtocol::any;
    default: return RuleProtocol::other;
  }
}

std::optional<std::string> unless_blank(const std::string& text) {
  return trim(text).empty() ? std::nullopt : std::optional(text);
}

FirewallRule rule_from(const FirewallRuleFacts& facts) {
  const int32_t mask = facts.profiles.value_or(kAllProfiles);
  const bool names_program = unless_blank(facts.application_name).has_value();
  return {.name = facts.name,
          .action = facts.action == kActionAllow ? RuleAction::allow : RuleAction::block,
          .enabled = facts.enabled.value_or(false),
          .protocol = protocol_of(facts.protocol),
          .profiles = mask == kAllProfiles ? std::nullopt : std::optional(profiles_in(mask)),
          .local_ports = parse_port_set(facts.local_ports),
          .remote_ports = parse_port_set(facts.remote_ports),
          .local_addresses = parse_local_addresses(facts.local_addresses),
          .remote_addresses = parse_remote_addresses(facts.remote_addresses),
          .interfaces = {facts.names_interfaces ? InterfaceSet::Kind::unresolved
                                                : InterfaceSet::Kind::any},
          .interface_types = parse_interface_types(facts.interface_types),
          .application_name =
              names_program ? std::optional(program_key(facts.application_name)) : std::nullopt,
          .service_name = unless_blank(facts.service_name),
          .group = unless_blank(facts.grouping)};
}

using RowsByProfile = std::map<FirewallProfile, FirewallProfileRow>;

RowsByProfile usable_rows(const FirewallFacts& facts) {
  RowsByProfile rows;
  for (const FirewallProfileRow& row :
       facts.profile_rows.value_or(std::vector<FirewallProfileRow>())) {
    if (const auto profile = enum_from_name<FirewallProfile>(to_lower_ascii(row.name))) {
      rows[*profile] = row;
    }
  }
  return rows;
}

FirewallProfilePolicy policy_from(FirewallProfile profile, const FirewallProfileFacts& facts,
                                  const FirewallProfileRow& row, std::string_view interface_name) {
  FirewallProfilePolicy policy{profile, facts.enabled, facts.block_all_inbound};
  if (facts.default_inbound_action) {
    policy.default_inbound_action =
        facts.default_inbound_action == kActionAllow ? InboundAction::allow : InboundAction::block;
  }
  if (row.allow_inbound_rules) {
    policy.allow_inbound_rules = row.allow_inbound_rules != 0;
  }
  if (row.allow_local_firewall_rules) {
    policy.local_rule_merge =
        row.allow_local_firewall_rules != 0 ? RuleMergeState::allowed : RuleMergeState::blocked;
  }
  policy.excluded_on_selected_interface =
      std::ranges::any_of(row.disabled_interface_aliases, [&](const std::string& alias) {
        return !equals_ignoring_case(alias, "NotConfigured") &&
               equals_ignoring_case(alias, interface_name);
      });
  return policy;
}

template <class Map>
typename Map::mapped_type entry_or_blank(const Map& map, const typename Map::key_type& key) {
  const auto found = map.find(key);
  return found != map.end() ? found->second : typename Map::mapped_type{};
}

Json rule_form(const FirewallRule& rule) {
  return Json::object({
      {"name", rule.name},
      {"displayName", nullptr},
      {"action", name_of(rule.action)},
      {"direction", "in"},
      {"enabled", rule.enabled},
      {"protocol", name_of(rule.protocol)},
      {"profiles", rule.profiles ? Json::object({{"set", to_json(*rule.profiles)}}) : "all"},
      {"localPorts", value_form(rule.local_ports)},
      {"remotePorts", value_form(rule.remote_ports)},
      {"localAddresses", value_form(rule.local_addresses)},
      {"remoteAddresses", value_form(rule.remote_addresses)},
      {"interfaces", value_form(rule.interfaces)},
      {"interfaceTypes", value_form(rule.interface_types)},
      {"applicationName", rule.application_name},
      {"serviceName", rule.service_name},
      {"hasAppContainer", false},
      {"hasUnresolvedConditions", false},
      {"group", rule.group},
      {"groupState", rule.group ? Json("enabled") : Json()},
      {"source", name_of(rule.source)},
  });
}

}  // namespace

void FirewallProfilePolicy::describe(Fields& fields) {
  fields.add("profile", profile);
  fields.add("firewallEnabled", firewall_enabled);
  fields.add("blockAllInbound", block_all_inbound);
  fields.computed("allowInboundRules", !allow_inbound_rules   ? "unknown"
                                       : *allow_inbound_rules ? "allowed"
                                                              : "blocked");
  fields.add("defaultInboundAction", default_inbound_action);
  fields.add("localRuleMerge", local_rule_merge);
  fields.add("excludedOnSelectedInterface", excluded_on_selected_interface);
}

FirewallProfiles FirewallRule::listed_profiles() const {
  return profiles.value_or(profiles_in(kAllProfiles));
}

FirewallInspection firewall_inspect(const FirewallFacts& facts, const FirewallProfiles& evaluated,
                                    std::string_view interface_name) {
  FirewallInspection inspection{.active_profiles =
                                    profiles_in(facts.current_profile_types.value_or(0))};
  std::vector<std::string>& warnings = inspection.diagnostic_warnings;

  const RowsByProfile rows = usable_rows(facts);
  if (!facts.profile_rows) {
    warnings.push_back("cim_profile_read_failed:" + facts.profile_rows.error());
  }
  if (rows.empty()) {
    warnings.emplace_back("profile_policy_defaulted");
  }
  for (const FirewallProfile profile : evaluated) {
    inspection.policies.push_back(policy_from(profile,
                                              entry_or_blank(facts.profiles, bit_of(profile)),
                                              entry_or_blank(rows, profile), interface_name));
  }

  if (facts.inbound_rules) {
    std::ranges::transform(*facts.inbound_rules, std::back_inserter(inspection.rules), rule_from);
  } else {
    warnings.push_back("rule_enumeration_failed:" + facts.inbound_rules.error());
  }
  if (facts.local_policy_modify_state) {
    inspection.local_policy_modify_state =
        facts.local_policy_modify_state == 0 ? "ok" : "restricted";
  }
  return inspection;
}

std::string program_key(const std::string& path) {
  constexpr std::string_view kVerbatimPrefix = R"(\\?\)";
  std::optional<std::string> canonical = canonical_path_text(path);
  if (canonical && canonical->starts_with(kVerbatimPrefix)) {
    canonical->erase(0, kVerbatimPrefix.size());
  }
  return to_lower_ascii(canonical.value_or(path));
}

Json value_form(const std::vector<FirewallProfilePolicy>& policies) {
  Json forms = Json::array();
  for (const FirewallProfilePolicy& policy : policies) {
    Json form = to_json(policy).canonical().value();
    form.set("allowInboundRules", policy.allow_inbound_rules);
    forms.push_back(std::move(form));
  }
  return forms;
}

Json value_form(const std::vector<FirewallRule>& rules) {
  Json::Array forms;
  std::ranges::transform(rules, std::back_inserter(forms), rule_form);
  return forms;
}

std::string firewall_fingerprint(std::string_view text) {
  return "sha256:" + sha256_hex(bytes_of(text));
}

}  // namespace murel
