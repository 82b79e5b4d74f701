// A Windows as it comes: the firewall on, inbound traffic blocked unless a rule allows it.
#pragma once

#include "pal/firewall_facts.h"

namespace murel::test {

inline FirewallFacts usual_facts(std::vector<FirewallRuleFacts> rules = {}) {
  const FirewallProfileFacts blocking{true, false, 0};
  return {.profiles = {{kFirewallProfileDomain, blocking},
                       {kFirewallProfilePrivate, blocking},
                       {kFirewallProfilePublic, blocking}},
          .profile_rows = std::vector<FirewallProfileRow>{{"Domain", 1, 1, {"NotConfigured"}},
                                                          {"Private", 1, 1, {"NotConfigured"}},
                                                          {"Public", 1, 1, {"NotConfigured"}}},
          .inbound_rules = std::move(rules),
          .current_profile_types = kFirewallProfilePrivate,
          .local_policy_modify_state = 0};
}

inline FirewallRuleFacts allow(FirewallRuleFacts rule) {
  rule.enabled = rule.enabled.value_or(true);
  rule.action = 1;
  return rule;
}

inline FirewallRuleFacts block(FirewallRuleFacts rule) {
  rule.enabled = rule.enabled.value_or(true);
  rule.action = 0;
  return rule;
}

}  // namespace murel::test
