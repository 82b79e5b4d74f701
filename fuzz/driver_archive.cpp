// A driver package from the cloud or the cache. Only the expected INF may pass.
#include "base/crypto.h"
#include "core/drivers/package_verification.h"
#include "fuzz/target.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace murel;
  const std::string inf_hash = sha256_hex(bytes_of("USB\\VID_1234&PID_5678\n"));
  const DriverVerification report = driver_package_verify(
      {data, size}, {.hardware_id = "USB\\VID_1234&PID_5678", .inf_sha256 = inf_hash});
  fuzz::require(!report.passed() || report.observed_inf_sha256 == inf_hash, "another INF passed");
  driver_package_verify({data, size}, {});
  driver_package_manifest({data, size});
  return 0;
}
