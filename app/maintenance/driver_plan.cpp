#include "app/maintenance/driver_plan.h"

#include <algorithm>

#include "app/maintenance/driver_helper.h"
#include "base/environment.h"
#include "base/text.h"
#include "core/api/driver_packages.h"
#include "core/api/transfers.h"
#include "core/drivers/package_key.h"

namespace murel {
namespace {

constexpr const char* kPackageFileName = "package.zip";

// A "#" in the form stands for a hexadecimal digit.
bool has_form(std::string_view hardware_id, std::string_view form) {
  return std::ranges::equal(form, to_upper_ascii(hardware_id), [](char wanted, char given) {
    return wanted == '#' ? contains("0123456789ABCDEF", {&given, 1}) : given == wanted;
  });
}

// A wider id would put the driver on more of the phone than the user has chosen.
bool names_one_target(const Json& dossier) {
  const std::string scope = text_in(dossier["target"]["match_scope"]).value_or("interface");
  const std::string_view hardware_id = dossier_hardware_id(dossier);
  return (scope == "interface" && has_form(hardware_id, R"(USB\VID_####&PID_####&MI_##)")) ||
         (scope == "device" && has_form(hardware_id, R"(USB\VID_####&PID_####)"));
}

DriverInstallPlan plan_without_package(const ResolvePlanArgs& args) {
  const std::string hardware_id(dossier_hardware_id(args.dossier));
  const Json& selected = args.dossier["selected_interface"];
  const std::optional<std::string> service = text_in(selected["current_service"]);
  return {.package_key = driver_package_key(args.dossier),
          .target = {args.instance_id, hardware_id, text_in(selected["function_label"]), service,
                     args.current_inf},
          .recovery_point = {
              args.instance_id, hardware_id, service, args.current_inf,
              text_in(selected["current_driver_state"]).value_or("needs_winusb_binding")}};
}

std::optional<Path> driver_cache_dir(const Folders& folders) {
  if (std::optional<Path> chosen = env_path("MUREL_DRIVER_CACHE_DIR")) {
    return chosen;
  }
  return folders.program_data ? std::optional(*folders.program_data / "Murel" / "driver-cache")
                              : std::nullopt;
}

// None when the cache has no intact package. The application never writes there.
std::optional<DriverInstallPlan> plan_from_cache(const Folders& folders, DriverInstallPlan plan) {
  const std::optional<Path> cache = driver_cache_dir(folders);
  const std::optional<FileInfo> file =
      cache ? regular_file_info(*cache / plan.package_key / kPackageFileName) : std::nullopt;
  if (!file) {
    return std::nullopt;
  }
  const std::string package = read_file(file->path).value_or("");
  plan.verification =
      driver_package_verify(bytes_of(package), {.hardware_id = plan.target.hardware_id});
  if (!plan.verification.passed()) {
    return std::nullopt;
  }
  plan.source = DriverPlanSource::cache;
  plan.signature_status = text_in(driver_package_manifest(bytes_of(package))["signature_status"]);
  plan.package_zip_path = path_text(file->path);
  return plan;
}

ApiResult<Path> driver_package_stage(const Folders& folders, const std::string& package_key,
                                     std::string_view package) {
  constexpr std::string_view kFailed = "driver_package_stage_failed";
  const Path base = folders.local_root.value_or(folders.temp);
  if (base.empty()) {
    return api_failure(kFailed, "no staging dir");
  }
  const Path folder = base / "Murel" / "driver-helper" / "packages" / package_key;
  if (const OsResult<> created = create_folders(folder); !created) {
    return api_failure(kFailed, fmt::format("create package staging dir {}: {}", path_text(folder),
                                            created.error()));
  }
  // By rename: the helper may be reading the package of an earlier plan.
  Path file = folder / kPackageFileName;
  if (const OsResult<> written = replace_file(file, package); !written) {
    return api_failure(kFailed, fmt::format("write package staging file {}: {}", path_text(file),
                                            written.error()));
  }
  return file;
}

ApiResult<DriverInstallPlan> plan_from_cloud(ApiClient& api, const Folders& folders,
                                             const DriverPackagePayload& offer,
                                             DriverInstallPlan plan) {
  if (!offer.download_url) {
    return api_failure("driver_package_no_url");
  }
  const ApiResult<Download> package =
      api_download_bytes(api, *offer.download_url, DownloadPatience::while_bytes_arrive);
  MUREL_TRY(package);
  plan.verification = driver_package_verify(
      bytes_of(package->bytes),
      {plan.target.hardware_id, offer.inf_sha256, offer.cat_sha256, offer.package_sha256});
  if (!plan.verification.passed()) {
    return api_failure("driver_package_verification_failed");
  }
  const ApiResult<Path> staged = driver_package_stage(folders, plan.package_key, package->bytes);
  MUREL_TRY(staged);
  plan.source = DriverPlanSource::cloud;
  plan.signature_status = offer.signature_status;
  plan.expires_in_seconds = offer.expires_in_seconds;
  plan.package_zip_path = path_text(*staged);
  return plan;
}

}  // namespace

void ResolvePlanArgs::describe(Fields& fields) {
  fields.record("ResolvePlanArgs");
  fields.required("instanceId", instance_id);
  fields.required("dossier", dossier);
  fields.add("currentInf", current_inf);
  fields.required("language", language);
}

void DriverTargetInterface::describe(Fields& fields) {
  fields.record("DriverTargetInterface");
  fields.add("instanceId", instance_id);
  fields.add("hardwareId", hardware_id);
  fields.add("functionLabel", function_label).omit_if_absent();
  fields.add("currentService", current_service).omit_if_absent();
  fields.add("currentInf", current_inf).omit_if_absent();
}

void DriverRecoveryPoint::describe(Fields& fields) {
  fields.record("DriverRecoveryPoint");
  fields.add("instanceId", instance_id);
  fields.add("hardwareId", hardware_id);
  fields.add("originalService", original_service).omit_if_absent();
  fields.add("originalInf", original_inf).omit_if_absent();
  fields.add("originalDriverState", original_driver_state);
}

void DriverInstallPlan::describe(Fields& fields) {
  fields.add("source", source);
  fields.add("packageKey", package_key);
  fields.computed("targetHardwareId", target.hardware_id);
  fields.add("interface", target);
  fields.add("recoveryPoint", recovery_point);
  fields.add("verification", verification);
  fields.add("signatureStatus", signature_status).omit_if_absent();
  fields.add("expiresInSeconds", expires_in_seconds).omit_if_absent();
  fields.add("packageZipPath", package_zip_path).omit_if_absent();
  fields.add("requestId", request_id).omit_if_absent();
  // A plan changes nothing: the helper's "bind" does.
  fields.computed("dryRun", true);
  fields.computed("ready", source != DriverPlanSource::server_pending);
}

ApiResult<DriverInstallPlan> driver_install_plan_resolve(ApiClient& api, const Folders& folders,
                                                         const ResolvePlanArgs& args) {
  if (!names_one_target(args.dossier)) {
    return api_failure("driver_no_interface_target");
  }
  DriverInstallPlan plan = plan_without_package(args);
  if (std::optional<DriverInstallPlan> cached = plan_from_cache(folders, plan)) {
    return std::move(*cached);
  }
  const ApiResult<DriverLookupOutcome> lookup = api_driver_lookup(api, args.dossier, args.language);
  MUREL_TRY(lookup);
  if (lookup->package) {
    return plan_from_cloud(api, folders, *lookup->package, std::move(plan));
  }
  plan.request_id = lookup->request_id;
  return plan;
}

}  // namespace murel
