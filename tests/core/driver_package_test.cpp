#include <gmock/gmock.h>

#include "base/crypto.h"
#include "base/text.h"
#include "core/drivers/package_key.h"
#include "core/drivers/package_verification.h"
#include "core/zip_archive.h"
#include "tests/support/basics/basics.h"

namespace murel::test {
namespace {

const std::string kHardwareId = R"(USB\VID_18D1&PID_4EE7&MI_01)";
const ZipFile kInf{"Driver.INF", to_lower_ascii(kHardwareId) + "\nHKR,,DeviceInterfaceGUIDs"};
const ZipFile kCatalog{"x64/driver.cat", "catalog"};

Bytes zip_of(const std::vector<ZipFile>& files) { return must(write_zip(files)); }

// The expected keys were computed with another language's SHA-256.
TEST(DriverPackageKey, NamesTheTargetWhateverItsSpelling) {
  const auto key = [](std::string_view more) {
    return driver_package_key(json(
        fmt::format(R"({{"target":{{"hardware_id":" usb\\vid_18d1&pid_4ee7&mi_01 "}}{}}})", more)));
  };
  EXPECT_EQ(key(""), "drv_1a8c4acba1b7bf84e3d483ead4d9b43b");
  EXPECT_EQ(key(R"(,"template_version":" ","os":{"name":"WIN","arch":"AMD64 "})"), key(""));
  EXPECT_EQ(key(R"(,"template_version":"v2","os":{"name":"Linux","arch":"x64"})"),
            "drv_8b5a826a81d917bfac63c2db554a3a08");
  EXPECT_EQ(driver_package_key(json(R"({"target":{"hardware_id":" "}})")), "");
}

TEST(DriverPackage, AnIntactOneIsReportedInFull) {
  const std::string inf_hash = sha256_hex(bytes_of(kInf.contents));
  const Bytes package = zip_of(
      {{"old.inf/", ""},
       kInf,
       kCatalog,
       {"a\\Manifest.JSON",
        Json::object({{"inf_sha256", to_upper_ascii(inf_hash)}, {"cat_sha256", "overridden"}})
            .dump()}});
  EXPECT_EQ(
      to_json(driver_package_verify(package, {kHardwareId, {}, "", sha256_hex(package)})).dump(),
      fmt::format(
          R"({{"infSha256":"pass","catSha256":"skipped","packageSha256":"pass","hardwareIdMatch":"pass","authenticode":"skipped",)"
          R"("passed":true,"observedInfSha256":"{}","observedCatSha256":"{}","observedPackageSha256":"{}"}})",
          inf_hash, sha256_hex(bytes_of("catalog")), sha256_hex(package)));
}

TEST(DriverPackage, EachFlawHasItsReason) {
  const auto with_manifest = [](const char* text) {
    return zip_of({kInf, kCatalog, {"manifest.json", text}});
  };
  Bytes truncated = zip_of({kInf, kCatalog});
  truncated.resize(truncated.size() - 10);
  Bytes damaged = zip_of({kInf, kCatalog});
  damaged[45] ^= 1;
  // The last entry's mode, in the central directory.
  Bytes linked = zip_of({kCatalog, kInf});
  write_le<uint16_t>(linked, text_of(linked).rfind("PK\1\2") + 40, 0120777);

  for (const auto& [package, reason] : std::vector<std::pair<Bytes, const char*>>{
           {{}, "bad_zip"},
           {truncated, "bad_zip"},
           {damaged, "zip_read_failed:"},
           {zip_of({}), "missing.inf"},
           {linked, "missing.inf"},
           {zip_of({kInf, {"b.inf", ""}}), "multiple.inf"},
           {zip_of({kInf}), "missing.cat"},
           {with_manifest(R"({"inf_sha256":"0","package_sha256":"0"})"), "inf_sha256_mismatch"},
           {with_manifest(R"({"cat_sha256":"0"})"), "cat_sha256_mismatch"},
           {with_manifest(R"({"package_sha256":"0"})"), "package_sha256_mismatch"},
           {zip_of({{"a.inf", "DeviceInterfaceGUIDs"}, kCatalog}), "hardware_id_not_in_inf"},
           {zip_of({{"a.inf", kHardwareId}, kCatalog}), "winusb_interface_guid_missing"}}) {
    EXPECT_THAT(driver_package_verify(package, {kHardwareId}).failure_reason.value_or(""),
                testing::StartsWith(reason));
  }
  EXPECT_TRUE(driver_package_verify(with_manifest("not JSON"), {kHardwareId}).passed());
}

TEST(ZipArchive, TheLimitCountsWhatComesOutNotWhatIsDeclared) {
  Bytes archive = zip_of({{"日志/a.log", std::string(100'000, 'a')}});
  ZipReader honest = must(ZipReader::open(archive));
  EXPECT_EQ(honest.files().at(0).name, "日志/a.log");
  EXPECT_EQ(must(honest.read(honest.files().at(0), 100'000)).size(), 100'000U);

  write_le<uint32_t>(archive, text_of(archive).rfind("PK\1\2") + 24, 10);
  ZipReader lying = must(ZipReader::open(archive));
  EXPECT_FALSE(lying.read(lying.files().at(0), 99'999));
}

}  // namespace
}  // namespace murel::test
