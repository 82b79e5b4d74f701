// Checks a driver package in memory: a ZIP archive with one INF file, one catalog and perhaps a
// manifest that names their hashes. Pure.
#pragma once

#include "base/bytes.h"
#include "base/json_record.h"

namespace murel {

struct DriverPackageExpectation {
  // Empty when the INF need not name one.
  std::string hardware_id{};
  // For an absent hash the manifest's counts; an empty one is not checked.
  std::optional<std::string> inf_sha256{};
  std::optional<std::string> cat_sha256{};
  std::optional<std::string> package_sha256{};
};

enum class DriverCheckStatus { pass, fail, skipped };
constexpr auto enum_names(DriverCheckStatus) { return names("pass", "fail", "skipped"); }

// As it stands here, the report for a package that there is nothing to check of.
struct DriverVerification {
  DriverCheckStatus inf_sha256 = DriverCheckStatus::skipped;
  DriverCheckStatus cat_sha256 = DriverCheckStatus::skipped;
  DriverCheckStatus package_sha256 = DriverCheckStatus::skipped;
  DriverCheckStatus hardware_id_match = DriverCheckStatus::skipped;
  std::optional<std::string> failure_reason{};
  std::optional<std::string> observed_inf_sha256{};
  std::optional<std::string> observed_cat_sha256{};
  std::optional<std::string> observed_package_sha256{};

  bool passed() const { return !failure_reason; }
  void describe(Fields& fields);
};

DriverVerification driver_package_verify(ByteView package,
                                         const DriverPackageExpectation& expected);

// Null when the package has none that can be read.
Json driver_package_manifest(ByteView package);

}  // namespace murel
