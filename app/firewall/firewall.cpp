#include "app/firewall/firewall.h"

#include <algorithm>

#include "app/commands/command_table.h"
#include "base/crypto.h"
#include "base/text.h"

namespace murel {
namespace {

constexpr Duration kStatusTime = 10s;
constexpr Duration kRepairTime = 120s;

bool capability_list_has_firewall_repair(const Json& capabilities) {
  return std::ranges::count(capabilities.elements(), Json("firewall-repair-v1")) > 0;
}

// A helper that starts but cannot answer is of another version.
std::string repair_code_of(const DriverHelperFailure& failure) {
  const bool cannot_answer = failure.code == "helper_decode_failed" ||
                             failure.code == "helper_empty_output" ||
                             failure.code == "helper_spawn_failed";
  return cannot_answer ? "helper_incompatible" : failure.code;
}

}  // namespace

FirewallState::FirewallState(const Folders& folders, LanNetworkState& network, DriverHelper& helper,
                             Surroundings surroundings)
    : exe_path_(path_text(folders.executable.value_or(Path()))),
      network_(network),
      helper_(helper),
      surroundings_(std::move(surroundings)) {}

void FirewallState::probe_helper() {
  const Json data = helper_.run({"status"}, kStatusTime).value_or(Json())["data"];
  const bool offered = data["kind"] == "status" && data["protocol_version"].as_u64() >= 2U &&
                       capability_list_has_firewall_repair(data["capabilities"]);
  helper_repair_ = offered ? HelperRepair::offered : HelperRepair::unavailable;
}

PreflightSubject FirewallState::current_subject(const std::string& interface_id) {
  const LanNetworkSelection selection = network_.refresh();
  PreflightSubject subject{.generation = selection.generation,
                           .requested_interface_id = interface_id,
                           .exe_path = exe_path_,
                           .ports = surroundings_.ports()};
  for (const LanCandidate& candidate : selection.candidates) {
    if (candidate.interface_id == selection.selected_interface_id) {
      subject.network = {candidate, selection.selection_reason, selection.requires_confirmation};
    }
  }
  return subject;
}

bool FirewallState::cache_is_for(const std::string& interface_id, uint64_t generation) const {
  return cache_ && cache_->subject.generation == generation &&
         equals_ignoring_case(cache_->subject.requested_interface_id, interface_id);
}

FirewallPreflight FirewallState::preflight(const std::string& interface_id) {
  const PreflightSubject subject = current_subject(interface_id);
  if (!subject.network) {
    return failed_preflight(subject, "no_lan_candidate");
  }
  if (!equals_ignoring_case(interface_id, subject.network->candidate.interface_id)) {
    return failed_preflight(subject, "stale_network_selection");
  }
  if (cache_is_for(interface_id, subject.generation) && cache_->subject.ports == subject.ports) {
    return *cache_;
  }
  const Result<FirewallFacts> facts = surroundings_.read_facts();
  if (!facts) {
    return failed_preflight(subject, facts.error() == kUnsupportedPlatform
                                         ? kUnsupportedPlatform
                                         : "com_inspection_failed");
  }
  cache_ = judge_preflight(subject, *facts, helper_repair_);
  return *cache_;
}

Result<FirewallRepairPlan> FirewallState::build_plan(const std::string& interface_id,
                                                     const std::vector<Protocol>& protocols) {
  if (protocols.empty()) {
    return fail("empty_protocols");
  }
  preflight(interface_id);
  if (!cache_) {
    return fail("no_preflight");
  }
  if (!cache_is_for(interface_id, network_.generation())) {
    return fail("environment_changed");
  }
  return plan_repair(*cache_, interface_id, {protocols.begin(), protocols.end()});
}

Json FirewallState::repair(const std::string& interface_id, const std::vector<Protocol>& protocols,
                           const std::string& expected_plan_fingerprint) {
  const std::string trace_id = random_uuid();
  const auto refusal = [&](std::string_view code, std::string_view message) {
    return Json::object({{"ok", false},
                         {"error", Json::object({{"code", code}, {"message", message}})},
                         {"trace_id", trace_id}});
  };
  if (helper_repair_ == HelperRepair::unavailable) {
    return refusal("helper_incompatible", "firewall repair capability unavailable");
  }
  const Result<FirewallRepairPlan> plan = build_plan(interface_id, protocols);
  if (!plan) {
    return refusal(plan.error(), "repair plan is no longer valid");
  }
  if (plan->plan_fingerprint != expected_plan_fingerprint) {
    return refusal("environment_changed", "repair plan changed before elevation");
  }

  std::vector<std::string> arguments{"firewall-repair"};
  arguments.insert(arguments.end(), {"--trace-id", trace_id, "--exe-path", exe_path_});
  arguments.insert(arguments.end(), {"--interface-id", interface_id});
  arguments.insert(arguments.end(), {"--expected-plan-fingerprint", expected_plan_fingerprint});
  for (const Protocol protocol : plan->protocols) {
    arguments.insert(arguments.end(), {"--protocol", std::string(name_of(protocol))});
  }
  const DriverHelperResult reply = helper_.run_elevated(std::move(arguments), kRepairTime);
  cache_.reset();
  return reply ? *reply : refusal(repair_code_of(reply.error()), reply.error().message);
}

void register_firewall_commands(CommandTable& commands) {
  constexpr std::string_view kLane = "firewall";
  commands.add_in_lane(kLane, "firewall_preflight", {"interfaceId"}, &FirewallState::preflight);
  commands.add_in_lane(kLane, "firewall_repair_plan", {"interfaceId", "protocols"},
                       &FirewallState::build_plan);
  commands.add_in_lane(kLane, "firewall_repair",
                       {"interfaceId", "protocols", "expectedPlanFingerprint"},
                       &FirewallState::repair);
}

}  // namespace murel
