#include "app/firewall/preflight.h"

namespace murel {
namespace {

InterfaceType interface_type_of(LanInterfaceKind kind) {
  switch (kind) {
    case LanInterfaceKind::wifi: return InterfaceType::wireless;
    case LanInterfaceKind::vpn:
    case LanInterfaceKind::tunnel: return InterfaceType::remote_access;
    default: return InterfaceType::lan;
  }
}

}  // namespace

void SelectedNetwork::describe(Fields& fields) {
  fields.add("interfaceId", candidate.interface_id);
  fields.add("name", candidate.name);
  fields.add("networkNames", candidate.network_names);
  fields.add("kind", candidate.kind);
  fields.add("ipv4", candidate.ipv4);
  fields.add("prefixLength", candidate.prefix_length);
  fields.add("profiles", candidate.profiles);
  fields.add("selectionReason", selection_reason);
  fields.add("requiresConfirmation", requires_confirmation);
}

void FirewallRuleSummary::describe(Fields& fields) {
  fields.add("name", rule.name);
  fields.add("action", rule.action);
  fields.add("protocol", rule.protocol);
  fields.computed("profiles", to_json(rule.listed_profiles()));
  fields.add("applicationName", rule.application_name);
  fields.add("source", rule.source);
  fields.add("match", match);
  fields.computed("repairDisposition", !blocks() ? "none"
                                       : rule.source == RuleSource::local
                                           ? "remove_after_allow_verified"
                                           : "diagnose_only");
}

void FirewallPolicyReport::describe(Fields& fields) {
  fields.add("localPolicyModifyState", local_policy_modify_state);
  fields.add("profiles", profiles);
}

void FirewallPreflight::describe(Fields& fields) {
  fields.add("generation", subject.generation);
  fields.add("inspectionFingerprint", inspection_fingerprint);
  fields.add("selectedNetwork", subject.network);
  fields.add("activeProfiles", active_profiles);
  fields.add("evaluatedProfiles", evaluated_profiles);
  fields.add("exePath", subject.exe_path);
  fields.add("policy", policy);
  fields.add("tcp", tcp);
  fields.add("udp", udp);
  fields.add("rules", rules);
  fields.add("diagnosticWarnings", diagnostic_warnings);
}

FirewallPreflight judge_preflight(const PreflightSubject& subject, const FirewallFacts& facts,
                                  HelperRepair helper) {
  const LanCandidate& network = subject.network.value().candidate;
  const MatchContext context{network.interface_id,
                             network.name,
                             program_key(subject.exe_path),
                             {parse_ipv4(network.ipv4).value_or(0), network.prefix_length},
                             interface_type_of(network.kind)};
  const FirewallInspection inspection = firewall_inspect(facts, network.profiles, network.name);
  const Json judged_on = Json::object({{"evaluated", to_json(network.profiles)},
                                       {"exe", context.exe_key},
                                       {"interface", subject.requested_interface_id},
                                       {"policies", value_form(inspection.policies)},
                                       {"rules", value_form(inspection.rules)}});
  FirewallPreflight report{
      .subject = subject,
      .exe_key = context.exe_key,
      .inspection_fingerprint = firewall_fingerprint(judged_on.dump()),
      .active_profiles = inspection.active_profiles,
      .evaluated_profiles = network.profiles,
      .policy = {inspection.local_policy_modify_state, inspection.policies},
      .tcp = firewall_port_verdict(inspection, context, helper, subject.ports.tcp, Protocol::tcp),
      .udp = firewall_port_verdict(inspection, context, helper, subject.ports.udp, Protocol::udp),
      .diagnostic_warnings = inspection.diagnostic_warnings};

  const FirewallProfile profile =
      network.profiles.empty() ? FirewallProfile::public_network : network.profiles.front();
  for (const FirewallRule& rule : inspection.rules) {
    report.rules.push_back(
        {rule, firewall_rule_match(rule, context, profile, Protocol::tcp, report.tcp.port)});
  }
  return report;
}

FirewallPreflight failed_preflight(const PreflightSubject& subject, const std::string& reason) {
  return {.subject = subject,
          .inspection_fingerprint =
              firewall_fingerprint(fmt::format("failed:{}:{}", subject.generation, reason)),
          .tcp = {.port = subject.ports.tcp.value_or(0), .reason_codes = {reason}},
          .udp = {.port = subject.ports.udp.value_or(0), .reason_codes = {reason}},
          .diagnostic_warnings = {reason}};
}

}  // namespace murel
