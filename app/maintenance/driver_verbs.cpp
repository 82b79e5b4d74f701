#include "app/maintenance/driver_commands.h"

namespace murel {
namespace {

struct InspectArgs {
  std::vector<std::string> vid;
  std::vector<std::string> pid;

  void describe(Fields& fields) {
    fields.record("InspectArgs");
    fields.add("vid", vid);
    fields.add("pid", pid);
  }
};

struct BindHelperArgs {
  std::string instance_id;
  std::optional<std::string> interface_guid;
  std::string manufacturer = "Ravlo";
  std::string product = "MurelM0";
  bool dry_run = false;
  bool elevated = false;
  std::optional<std::string> package_zip_path;
  Json recovery_metadata;

  void describe(Fields& fields) {
    fields.record("BindHelperArgs");
    fields.required("instanceId", instance_id);
    fields.add("interfaceGuid", interface_guid);
    fields.add("manufacturer", manufacturer);
    fields.add("product", product);
    fields.add("dryRun", dry_run);
    fields.add("elevated", elevated);
    fields.add("packageZipPath", package_zip_path);
    fields.add("recoveryMetadata", recovery_metadata);
  }
};

struct RestoreHelperArgs {
  std::string state_file;
  bool dry_run = false;
  bool elevated = false;

  void describe(Fields& fields) {
    fields.record("RestoreHelperArgs");
    fields.required("stateFile", state_file);
    fields.add("dryRun", dry_run);
    fields.add("elevated", elevated);
  }
};

struct CleanupArgs {
  std::vector<std::string> oem_inf;
  bool all = false;
  bool purge_state = false;
  bool dry_run = false;

  void describe(Fields& fields) {
    fields.record("CleanupArgs");
    fields.add("oemInf", oem_inf);
    fields.add("all", all);
    fields.add("purgeState", purge_state);
    fields.add("dryRun", dry_run);
  }
};

// One run of the helper, from its command line to its line in the journal.
class VerbCall {
 public:
  explicit VerbCall(const char* verb) : arguments_{verb, "--trace-id", trace_id_} {}

  const std::string& trace_id() const { return trace_id_; }

  void add_flag(const char* flag, bool wanted) {
    if (wanted) {
      arguments_.emplace_back(flag);
    }
  }

  void add_option(const char* flag, const std::optional<std::string>& value) {
    if (value) {
      arguments_.insert(arguments_.end(), {flag, *value});
    }
  }

  void add_options(const char* flag, const std::vector<std::string>& values) {
    for (const std::string& value : values) {
      add_option(flag, value);
    }
  }

  Json run(DriverHelper& helper, Duration timeout, bool elevated = false) const {
    const DriverHelperResult reply =
        elevated ? helper.run_elevated(arguments_, timeout) : helper.run(arguments_, timeout);
    return reply ? *reply : driver_helper_failure_reply(reply.error(), trace_id_);
  }

  DriverJournalEntry journal_entry(JournalEvent event, const Json& reply) const {
    const bool ok = reply["ok"] == true;
    return {.event = event,
            .outcome = ok ? JournalOutcome::ok : JournalOutcome::fail,
            .code = ok ? std::nullopt : text_in(reply["error"]["code"]),
            .trace_id = trace_id_};
  }

 private:
  const std::string trace_id_ = random_uuid();
  std::vector<std::string> arguments_;
};

std::string recovery_metadata_text(Json metadata, const std::string& trace_id) {
  if (metadata.is_null() || metadata.as_object() != nullptr) {
    metadata.set("operationTraceId", trace_id);
  }
  return metadata.dump();
}

Json inspect(DriverHelper& helper, const InspectArgs& args) {
  VerbCall call("inspect");
  call.add_options("--vid", args.vid);
  call.add_options("--pid", args.pid);
  return call.run(helper, 10s);
}

Json bind(DriverHelper& helper, DriverJournal& journal, const BindHelperArgs& args) {
  VerbCall call("bind");
  call.add_option("--instance-id", args.instance_id);
  call.add_option("--manufacturer", args.manufacturer);
  call.add_option("--product", args.product);
  call.add_option("--recovery-metadata",
                  recovery_metadata_text(args.recovery_metadata, call.trace_id()));
  call.add_option("--interface-guid", args.interface_guid);
  call.add_flag("--dry-run", args.dry_run);
  call.add_option("--package-zip", args.package_zip_path);
  Json reply = call.run(helper, 300s, args.elevated && !args.dry_run);
  if (!args.dry_run) {
    DriverJournalEntry entry = call.journal_entry(JournalEvent::driver_install, reply);
    entry.package_source = text_in(args.recovery_metadata["packageSource"]);
    entry.package_key = text_in(args.recovery_metadata["packageKey"]);
    entry.hardware_id = text_in(args.recovery_metadata["targetHardwareId"]);
    entry.instance_id = args.instance_id;
    journal.append(entry);
  }
  return reply;
}

Json restore(DriverHelper& helper, DriverJournal& journal, const RestoreHelperArgs& args) {
  VerbCall call("restore");
  call.add_option("--state-file", args.state_file);
  call.add_flag("--dry-run", args.dry_run);
  Json reply = call.run(helper, 120s, args.elevated && !args.dry_run);
  if (!args.dry_run) {
    journal.append(call.journal_entry(JournalEvent::driver_restore, reply));
  }
  return reply;
}

Json clean_up(DriverHelper& helper, DriverJournal& journal, const CleanupArgs& args) {
  VerbCall call("cleanup");
  call.add_options("--oem-inf", args.oem_inf);
  call.add_flag("--all", args.all);
  call.add_flag("--purge-state", args.purge_state);
  call.add_flag("--dry-run", args.dry_run);
  Json reply = call.run(helper, 120s, !args.dry_run);
  if (!args.dry_run) {
    journal.append(call.journal_entry(JournalEvent::temp_driver_cleanup, reply));
  }
  return reply;
}

}  // namespace

void register_driver_verb_commands(CommandTable& commands, DriverHelper& helper,
                                   DriverJournal& journal) {
  commands.add_task("driver_helper_inspect", {"args"},
                    [&](const InspectArgs& args) { return inspect(helper, args); });
  commands.add_task("driver_list_recovery_points", {},
                    [&] { return VerbCall("list-recovery-points").run(helper, 20s); });
  commands.add_task("driver_list_temp_drivers", {},
                    [&] { return VerbCall("enum-temp-drivers").run(helper, 20s); });

  // Changes to the system's drivers are made one at a time.
  constexpr std::string_view kLane = "drivers";
  commands.add_in_lane(kLane, "driver_helper_bind", {"args"},
                       [&](const BindHelperArgs& args) { return bind(helper, journal, args); });
  commands.add_in_lane(
      kLane, "driver_helper_restore", {"args"},
      [&](const RestoreHelperArgs& args) { return restore(helper, journal, args); });
  commands.add_in_lane(kLane, "driver_cleanup_temp_drivers", {"args"},
                       [&](const CleanupArgs& args) { return clean_up(helper, journal, args); });
}

}  // namespace murel
