#include "app/account/cloud_frame.h"
#include "app/maintenance/driver_commands.h"
#include "app/maintenance/driver_plan.h"
#include "core/api/driver_packages.h"

namespace murel {
namespace {

void journal_plan(DriverJournal& journal, const std::string& instance_id,
                  const ApiResult<DriverInstallPlan>& plan) {
  if (!plan) {
    journal.append({.event = JournalEvent::driver_lookup,
                    .outcome = JournalOutcome::fail,
                    .code = plan.error().code,
                    .instance_id = instance_id});
    return;
  }
  // There is no plan whose verification has failed.
  for (const JournalEvent event : {JournalEvent::driver_lookup, JournalEvent::package_verify}) {
    journal.append({.event = event,
                    .outcome = JournalOutcome::ok,
                    .package_source = std::string(name_of(plan->source)),
                    .package_key = plan->package_key,
                    .hardware_id = plan->target.hardware_id,
                    .instance_id = instance_id});
  }
}

}  // namespace

void register_driver_plan_commands(CommandTable& commands, const Folders& folders,
                                   DriverJournal& journal) {
  constexpr const char* kResolve = "driver_resolve_install_plan";
  const auto resolve = [&](CloudFrame& frame, const ResolvePlanArgs& args) {
    ApiResult<DriverInstallPlan> plan = frame.run(
        kResolve, [&](ApiClient& api) { return driver_install_plan_resolve(api, folders, args); });
    journal_plan(journal, args.instance_id, plan);
    return plan;
  };
  // A package's server can keep each download going for as long as its line stays barely usable:
  // however many plans the page asks for, they hold no more than these workers.
  constexpr size_t kResolvesAtOnce = 4;
  commands.add_task_in_group("driver-package", kResolvesAtOnce, kResolve, {"state", "args"},
                             resolve);
  add_cloud_command<SubscribeRequest>(commands, "driver_subscribe_notification",
                                      api_driver_notify_subscribe);
}

}  // namespace murel
