#include "app/firewall/verdict.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "tests/firewall/facts.h"

namespace murel::test {
namespace {

const std::string kProgram = R"(Q:\Games\Murel.exe)";
const MatchContext kContext{
    "id", "WLAN", R"(q:\games\murel.exe)", {0xC0A80114, 24}, InterfaceType::wireless};
const FirewallProfiles kPrivate{FirewallProfile::private_network};

std::string judged(const FirewallInspection& inspection,
                   HelperRepair helper = HelperRepair::offered) {
  const FirewallPortVerdict port =
      firewall_port_verdict(inspection, kContext, helper, 8421, Protocol::tcp);
  return fmt::format("{} {} {}", name_of(port.verdict), name_of(port.repair_mode),
                     join(port.reason_codes, ","));
}

std::string judged(const FirewallFacts& facts, const FirewallProfiles& profiles = kPrivate) {
  return judged(firewall_inspect(facts, profiles, "WLAN"));
}

TEST(FirewallConditions, ReadWindowsTextsIntoTheirFixedForms) {
  const std::pair<Json, std::string_view> cases[] = {
      {value_form(parse_port_set("+80, 5010 - 5000")),
       R"({"ports":[{"hi":80,"lo":80},{"hi":5010,"lo":5000}]})"},
      {value_form(parse_port_set(" , ,")), R"("any")"},
      {value_form(parse_port_set("80,RPC")), R"("unresolved")"},
      {value_form(parse_port_set("80-")), R"("unresolved")"},
      {value_form(parse_port_set("65536")), R"("unresolved")"},
      {value_form(parse_remote_addresses(" localsubnet ,")), R"("local_subnet")"},
      {value_form(parse_remote_addresses("LocalSubnet,10.0.0.1")),
       R"({"set":[{"kind":"keyword","value":"LocalSubnet"},{"kind":"ip","value":"10.0.0.1"}]})"},
      {value_form(parse_local_addresses("192.168.1.0/255.255.255.0,10.0.0.9-10.0.0.1")),
       R"({"set":[{"kind":"cidr","value":{"ip":"192.168.1.0","prefix":24}},)"
       R"({"kind":"range","value":{"hi":"10.0.0.1","lo":"10.0.0.9"}}]})"},
      {value_form(parse_interface_types("Lan, RemoteAccess")),
       R"({"types":["lan","remote_access"]})"},
      {value_form(parse_interface_types("*")), R"("unresolved")"},
  };
  for (const auto& [form, expected] : cases) {
    EXPECT_EQ(form.dump(), expected);
  }
  for (const char* entry : {"1.2.3.0/255.0.255.0", "1.2.3.0/33", "fe80::1", "1.2.3", "1.2.3.4-"}) {
    EXPECT_EQ(std::get<std::string>(parse_addr_spec(entry)), entry);
  }
}

TEST(FirewallRules, MatchOnlyWhatSurelyCoversThePhone) {
  using enum RuleMatch;
  const std::pair<FirewallRuleFacts, RuleMatch> cases[] = {
      {{}, matches},
      {{.enabled = false}, does_not_match},
      {{.protocol = 17}, does_not_match},
      {{.protocol = 1}, does_not_match},
      {{.profiles = kFirewallProfilePublic}, does_not_match},
      {{.protocol = 6, .local_ports = "80,8000-9000", .application_name = kProgram}, matches},
      {{.application_name = "other.exe"}, does_not_match},
      {{.service_name = "Dhcp"}, indeterminate},
      {{.local_ports = "80", .service_name = "Dhcp"}, does_not_match},
      {{.local_ports = "RPC"}, indeterminate},
      {{.remote_ports = "53"}, indeterminate},
      {{.local_addresses = "192.168.1.30-192.168.1.10"}, matches},
      {{.local_addresses = "192.168.1.21"}, does_not_match},
      {{.remote_addresses = "10.0.0.1,192.168.0.0/16"}, matches},
      {{.remote_addresses = "0.0.0.0/0"}, matches},
      {{.remote_addresses = "192.168.1.128/25"}, indeterminate},
      {{.remote_addresses = "10.0.0.0/8,DefaultGateway"}, indeterminate},
      {{.remote_addresses = "192.168.2.0/24"}, does_not_match},
      {{.interface_types = "Lan"}, does_not_match},
      {{.names_interfaces = true}, indeterminate},
  };
  for (const auto& [facts, expected] : cases) {
    const FirewallInspection inspection =
        firewall_inspect(usual_facts({allow(facts)}), kPrivate, "WLAN");
    EXPECT_EQ(name_of(firewall_rule_match(inspection.rules.at(0), kContext, kPrivate[0],
                                          Protocol::tcp, 8421)),
              name_of(expected))
        << value_form(inspection.rules);
  }
}

TEST(FirewallVerdict, FollowsThePolicyBeforeAnyRule) {
  const auto with = [](FirewallProfileFacts profile, FirewallProfileRow row) {
    FirewallFacts facts = usual_facts();
    facts.profiles[kFirewallProfilePrivate] = profile;
    row.name = "PRIVATE";
    facts.profile_rows->push_back(row);
    return judged(facts);
  };
  const FirewallProfileRow usual{"", 1, 1};
  EXPECT_EQ(with({false}, usual), "rules_allow none rules_allow");
  EXPECT_EQ(with({true, true, 0}, {"", 1, 1, {"wlan"}}), "rules_allow none rules_allow");
  EXPECT_EQ(with({true, false, 1}, usual), "rules_allow none rules_allow");
  EXPECT_EQ(with({true, true, 0}, usual),
            "policy_blocked contact_it policy_blocked,policy_blocked");
  EXPECT_EQ(with({true, false, 0}, {"", 0, 1}),
            "policy_blocked contact_it policy_blocked,policy_blocked");
  EXPECT_EQ(with({true, false, 0}, {"", 1, 0}),
            "missing_allow contact_it no_allow_rule,local_rule_merge_blocked");
  EXPECT_EQ(with({}, usual), "inspection_failed manual inspection_failed,inspection_failed");

  FirewallFacts without_wmi = usual_facts();
  without_wmi.profile_rows = fail("ConnectServer: no");
  EXPECT_EQ(judged(without_wmi), "inspection_failed manual inspection_failed,inspection_failed");
  EXPECT_EQ(join(firewall_inspect(without_wmi, kPrivate, "").diagnostic_warnings, "|"),
            "cim_profile_read_failed:ConnectServer: no|profile_policy_defaulted");
}

TEST(FirewallVerdict, OffersARepairOnlyWhereItTouchesThisProgramsRulesAlone) {
  const FirewallRuleFacts own_block =
      block({.name = "murel", .profiles = kFirewallProfilePrivate, .application_name = kProgram});
  const std::string blocked = "matching_block,matching_local_app_block";
  const std::pair<std::vector<FirewallRuleFacts>, std::string> cases[] = {
      {{}, "missing_allow elevated_check no_allow_rule"},
      {{allow({})}, "rules_allow none rules_allow,matching_allow"},
      {{allow({.remote_ports = "1"})}, "ambiguous manual ambiguous_rule,ambiguous"},
      {{allow({}), block({.service_name = "x"})},
       "ambiguous manual ambiguous_rule,matching_allow,ambiguous"},
      {{own_block}, "blocked_explicit elevated_check " + blocked},
      {{block({.application_name = kProgram})},
       "blocked_explicit manual " + blocked + ",elevated_check_conditions_unmet"},
      {{own_block, allow({.name = "MUREL", .application_name = "other.exe"})},
       "blocked_explicit manual " + blocked + ",elevated_check_conditions_unmet"},
      {{allow({.name = "murel.lan.tcp", .local_ports = "1"})},
       "missing_allow manual no_allow_rule,managed_rule_name_conflict"},
  };
  for (const auto& [rules, expected] : cases) {
    EXPECT_EQ(judged(usual_facts(rules)), expected);
  }

  FirewallInspection inspection = firewall_inspect(usual_facts({own_block}), kPrivate, "");
  EXPECT_EQ(judged(inspection, HelperRepair::unavailable),
            "blocked_explicit manual " + blocked + ",helper_repair_unavailable");
  inspection.sources_known = true;
  EXPECT_EQ(judged(inspection),
            "blocked_explicit manual " + blocked + ",block_not_locally_removable");
  inspection.rules[0].source = RuleSource::local;
  EXPECT_EQ(judged(inspection), "blocked_explicit automatic " + blocked);
}

TEST(FirewallVerdict, LeavesDomainsAndMixedNetworksToTheUser) {
  const FirewallProfiles both{FirewallProfile::private_network, FirewallProfile::public_network};
  EXPECT_EQ(judged(usual_facts(), {}), "ambiguous manual ambiguous_rule,ambiguous");
  EXPECT_EQ(judged(usual_facts(), {FirewallProfile::domain}),
            "missing_allow manual no_allow_rule,domain_profile_present");
  EXPECT_EQ(judged(usual_facts(), both),
            "missing_allow manual no_allow_rule,multiple_evaluated_profiles");
  EXPECT_EQ(
      judged(usual_facts({allow({.profiles = kFirewallProfilePublic, .service_name = "x"})}), both),
      "missing_allow manual no_allow_rule,undecided_profile_present");
}

}  // namespace
}  // namespace murel::test
