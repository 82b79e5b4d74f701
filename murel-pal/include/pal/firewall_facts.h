// What Windows says about its firewall, in its own texts and numbers. A value that could not be
// read is none; a text that could not be read is empty.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pal/com_worker.h"

namespace murel {

// Bits of a profile mask, and the keys of FirewallFacts::profiles.
inline constexpr int32_t kFirewallProfileDomain = 1;
inline constexpr int32_t kFirewallProfilePrivate = 2;
inline constexpr int32_t kFirewallProfilePublic = 4;

struct FirewallProfileFacts {
  std::optional<bool> enabled{};
  std::optional<bool> block_all_inbound{};
  std::optional<int32_t> default_inbound_action{};
};

// A row of the WMI class MSFT_NetFirewallProfile.
struct FirewallProfileRow {
  std::string name{};
  std::optional<int32_t> allow_inbound_rules{};
  std::optional<int32_t> allow_local_firewall_rules{};
  std::vector<std::string> disabled_interface_aliases{};
};

struct FirewallRuleFacts {
  std::string name{};
  std::optional<bool> enabled{};
  std::optional<int32_t> action{};
  std::optional<int32_t> protocol{};
  std::optional<int32_t> profiles{};
  std::string local_ports{};
  std::string remote_ports{};
  std::string local_addresses{};
  std::string remote_addresses{};
  std::string interface_types{};
  bool names_interfaces = false;
  std::string application_name{};
  std::string service_name{};
  std::string grouping{};
};

struct FirewallFacts {
  std::map<int32_t, FirewallProfileFacts> profiles{};
  Result<std::vector<FirewallProfileRow>> profile_rows{};
  Result<std::vector<FirewallRuleFacts>> inbound_rules{};
  std::optional<int32_t> current_profile_types{};
  std::optional<int32_t> local_policy_modify_state{};
};

inline constexpr const char* kUnsupportedPlatform = "unsupported_platform";

// Slow: a call for each property of each rule. On Linux the error is kUnsupportedPlatform.
[[nodiscard]] Result<FirewallFacts> read_firewall_facts(ComWorker& worker);

// The file's own path, with links followed; none when there is no such file.
std::optional<std::string> canonical_path_text(const std::string& path);

}  // namespace murel
