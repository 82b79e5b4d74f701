#include "core/drivers/package_verification.h"

#include "base/crypto.h"
#include "base/text.h"
#include "core/zip_archive.h"

namespace murel {
namespace {

constexpr size_t kMaxEntrySize = size_t{64} * 1024 * 1024;

struct PackageFiles {
  std::string inf;
  std::string catalog;
  Json manifest;
};

Result<std::string> read_only_file(ZipReader& archive, std::string_view extension) {
  const ZipReader::Entry* found = nullptr;
  for (const ZipReader::Entry& entry : archive.files()) {
    if (to_lower_ascii(entry.name).ends_with(extension) &&
        std::exchange(found, &entry) != nullptr) {
      return fail("multiple{}", extension);
    }
  }
  if (found == nullptr) {
    return fail("missing{}", extension);
  }
  return archive.read(*found, kMaxEntrySize).map_error([](const std::string& error) {
    return "zip_read_failed:" + error;
  });
}

Json read_manifest(ZipReader& archive) {
  for (const ZipReader::Entry& entry : archive.files()) {
    if (equals_ignoring_case(entry.name.substr(entry.name.find_last_of("/\\") + 1),
                             "manifest.json")) {
      return archive.read(entry, kMaxEntrySize).and_then(Json::parse).value_or(Json());
    }
  }
  return {};
}

// The error is the report's failure reason.
Result<PackageFiles> unpack(ByteView package) {
  Result<ZipReader> archive = ZipReader::open(package);
  if (!archive) {
    return fail("bad_zip");
  }
  Result<std::string> inf = read_only_file(*archive, ".inf");
  MUREL_TRY(inf);
  Result<std::string> catalog = read_only_file(*archive, ".cat");
  MUREL_TRY(catalog);
  return PackageFiles{std::move(*inf), std::move(*catalog), read_manifest(*archive)};
}

DriverCheckStatus status_of(std::string_view wanted, bool holds) {
  if (wanted.empty()) {
    return DriverCheckStatus::skipped;
  }
  return holds ? DriverCheckStatus::pass : DriverCheckStatus::fail;
}

DriverCheckStatus check_hash(const std::optional<std::string>& expected, const Json& in_manifest,
                             std::string_view observed) {
  const std::string_view wanted = expected ? *expected : in_manifest.text();
  return status_of(wanted, equals_ignoring_case(wanted, observed));
}

std::optional<std::string> first_failure(const DriverVerification& report,
                                         std::string_view upper_case_inf) {
  for (const auto& [status, reason] : {std::pair(report.inf_sha256, "inf_sha256_mismatch"),
                                       {report.cat_sha256, "cat_sha256_mismatch"},
                                       {report.package_sha256, "package_sha256_mismatch"},
                                       {report.hardware_id_match, "hardware_id_not_in_inf"}}) {
    if (status == DriverCheckStatus::fail) {
      return reason;
    }
  }
  // WinUSB offers no interface to open without them.
  if (!contains(upper_case_inf, "DEVICEINTERFACEGUIDS")) {
    return "winusb_interface_guid_missing";
  }
  return std::nullopt;
}

}  // namespace

void DriverVerification::describe(Fields& fields) {
  fields.add("infSha256", inf_sha256);
  fields.add("catSha256", cat_sha256);
  fields.add("packageSha256", package_sha256);
  fields.add("hardwareIdMatch", hardware_id_match);
  // Windows checks the catalog's signature when it installs the driver.
  fields.computed("authenticode", name_of(DriverCheckStatus::skipped));
  fields.computed("passed", passed());
  fields.add("failureReason", failure_reason).omit_if_absent();
  fields.add("observedInfSha256", observed_inf_sha256).omit_if_absent();
  fields.add("observedCatSha256", observed_cat_sha256).omit_if_absent();
  fields.add("observedPackageSha256", observed_package_sha256).omit_if_absent();
}

DriverVerification driver_package_verify(ByteView package,
                                         const DriverPackageExpectation& expected) {
  const std::string package_hash = sha256_hex(package);
  const Result<PackageFiles> files = unpack(package);
  if (!files) {
    return {.inf_sha256 = DriverCheckStatus::fail,
            .cat_sha256 = DriverCheckStatus::fail,
            .hardware_id_match = DriverCheckStatus::fail,
            .failure_reason = files.error(),
            .observed_package_sha256 = package_hash};
  }
  const std::string inf_hash = sha256_hex(bytes_of(files->inf));
  const std::string cat_hash = sha256_hex(bytes_of(files->catalog));
  const std::string inf = to_upper_ascii(files->inf);
  DriverVerification report{
      .inf_sha256 = check_hash(expected.inf_sha256, files->manifest["inf_sha256"], inf_hash),
      .cat_sha256 = check_hash(expected.cat_sha256, files->manifest["cat_sha256"], cat_hash),
      .package_sha256 =
          check_hash(expected.package_sha256, files->manifest["package_sha256"], package_hash),
      .hardware_id_match =
          status_of(expected.hardware_id, contains(inf, to_upper_ascii(expected.hardware_id))),
      .observed_inf_sha256 = inf_hash,
      .observed_cat_sha256 = cat_hash,
      .observed_package_sha256 = package_hash};
  report.failure_reason = first_failure(report, inf);
  return report;
}

Json driver_package_manifest(ByteView package) {
  Result<ZipReader> archive = ZipReader::open(package);
  return archive ? read_manifest(*archive) : Json();
}

}  // namespace murel
