#include "core/drivers/package_key.h"

#include "base/crypto.h"
#include "base/text.h"

namespace murel {
namespace {

std::string trimmed_or(const Json& value, std::string_view fallback) {
  const std::string_view text = trim(value.text());
  return std::string(text.empty() ? fallback : text);
}

std::string platform_of(const Json& system) {
  const std::string name = to_lower_ascii(trimmed_or(system["name"], "windows"));
  return fmt::format("{}-{}", name == "windows" ? "win" : name,
                     to_lower_ascii(trimmed_or(system["arch"], "amd64")));
}

}  // namespace

std::string_view dossier_hardware_id(const Json& dossier) {
  return trim(dossier["target"]["hardware_id"].text());
}

std::string driver_package_key(const Json& dossier) {
  const std::string_view hardware_id = dossier_hardware_id(dossier);
  if (hardware_id.empty()) {
    return "";
  }
  // Packages that are already in caches lie under keys made from exactly this text.
  const std::string canonical_text =
      join({trimmed_or(dossier["template_version"], "murel-driver-temp-v1"),
            platform_of(dossier["os"]), to_upper_ascii(hardware_id), "DriverVer=05/17/2026,1.0.0.0",
            "CatalogFile=murel_temp_driver.cat"},
           "|");
  return "drv_" + sha256_hex(bytes_of(canonical_text)).substr(0, 32);
}

}  // namespace murel
