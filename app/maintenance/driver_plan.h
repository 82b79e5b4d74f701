// Finds an intact driver package for one USB function, in the local cache or through the cloud
// service, and describes its installation for the page to review. Blocks; any thread may call it.
#pragma once

#include "core/api/api_client.h"
#include "core/drivers/package_verification.h"
#include "pal/folders.h"

namespace murel {

struct ResolvePlanArgs {
  std::string instance_id;
  // What the driver helper reported about the function; it goes to the service unchanged.
  Json dossier;
  std::optional<std::string> current_inf;
  std::string language;

  void describe(Fields& fields);
};

enum class DriverPlanSource { cache, cloud, server_pending };
constexpr auto enum_names(DriverPlanSource) { return names("cache", "cloud", "server_pending"); }

struct DriverTargetInterface {
  std::string instance_id;
  std::string hardware_id;
  std::optional<std::string> function_label;
  std::optional<std::string> current_service;
  std::optional<std::string> current_inf;

  void describe(Fields& fields);
};

// The driver that the function has before the change.
struct DriverRecoveryPoint {
  std::string instance_id;
  std::string hardware_id;
  std::optional<std::string> original_service;
  std::optional<std::string> original_inf;
  std::string original_driver_state;

  void describe(Fields& fields);
};

struct DriverInstallPlan {
  DriverPlanSource source = DriverPlanSource::server_pending;
  std::string package_key{};
  DriverTargetInterface target{};
  DriverRecoveryPoint recovery_point{};
  DriverVerification verification{};
  std::optional<std::string> signature_status{};
  std::optional<uint64_t> expires_in_seconds{};
  std::optional<std::string> package_zip_path{};
  std::optional<std::string> request_id{};

  void describe(Fields& fields);
};

// A package is staged on the disk only after it has passed verification.
[[nodiscard]] ApiResult<DriverInstallPlan> driver_install_plan_resolve(ApiClient& api,
                                                                       const Folders& folders,
                                                                       const ResolvePlanArgs& args);

}  // namespace murel
