// The firewall's three commands: check, plan, repair. They run one at a time in their own lane, so
// nothing here needs a lock, and no check can overlap a repair and cache what it has just changed.
#pragma once

#include <functional>

#include "app/firewall/repair_plan.h"
#include "app/maintenance/driver_helper.h"

namespace murel {

class FirewallState {
 public:
  struct Surroundings {
    std::function<Result<FirewallFacts>()> read_facts;
    std::function<LanPorts()> ports;
  };

  FirewallState(const Folders& folders, LanNetworkState& network, DriverHelper& helper,
                Surroundings surroundings);

  // At set-up, before any command: asks the helper whether it can repair. Waits up to 10 s.
  void probe_helper();

  // Every failure is a report too. A successful one is given again until the network or a port
  // changes.
  FirewallPreflight preflight(const std::string& interface_id);
  [[nodiscard]] Result<FirewallRepairPlan> build_plan(const std::string& interface_id,
                                                      const std::vector<Protocol>& protocols);
  // The helper's reply, or a failure in its shape.
  Json repair(const std::string& interface_id, const std::vector<Protocol>& protocols,
              const std::string& expected_plan_fingerprint);

 private:
  PreflightSubject current_subject(const std::string& interface_id);
  bool cache_is_for(const std::string& interface_id, uint64_t generation) const;

  const std::string exe_path_;
  LanNetworkState& network_;
  DriverHelper& helper_;
  const Surroundings surroundings_;
  HelperRepair helper_repair_ = HelperRepair::unavailable;
  std::optional<FirewallPreflight> cache_;
};

void register_firewall_commands(CommandTable& commands);

}  // namespace murel
