#include "app/maintenance/flash_progress.h"

#include <gtest/gtest.h>

#include "app/maintenance/firmware_files.h"
#include "tests/support/basics/basics.h"

namespace murel::test {
namespace {

TEST(FlashProgress, ReadsPercentagesAndRatios) {
  for (const char* const line : {"at 37% now", "150% 3/0 [==> ] 370/1000 99%"}) {
    EXPECT_EQ(flash_output_percent_parse(line), 0.37F) << line;
  }
  EXPECT_EQ(flash_output_percent_parse("-5% % nan% inf/inf 2/1 a/b 37 (37%)"), std::nullopt);
}

TEST(FlashProgress, FollowsTheFurtherOfTimeAndToolButNeverReachesTheEnd) {
  EXPECT_EQ(flash_progress_event(kFlashWriting, 4500ms, 0.2F).progress, 0.5F);
  EXPECT_EQ(flash_progress_event(kFlashWriting, 4500ms, 0.7F).progress, 0.7F);
  EXPECT_EQ(
      to_json(flash_progress_event(kFlashWriting, 1min, 1)).dump(),
      R"({"kind":"progress","line":"","success":false,"phase":"writing","progress":0.95,"etaMs":0})");
}

TEST(FirmwareFiles, TheVersionIsOneShortWord) {
  const TempFolder root;
  EXPECT_EQ(firmware_bundled_version(root.folders()), std::nullopt);
  const auto version_of = [&](const std::string& contents) {
    root.write("bin/resources/firmware/murel-esp32-hid.version", contents);
    return firmware_bundled_version(root.folders());
  };
  EXPECT_EQ(version_of("\uFEFF\uFEFF 1.2.3\r\n"), "1.2.3");
  for (const std::string& bad :
       {std::string("1 2"), std::string(33, '1'), std::string(), std::string("1\xFF")}) {
    EXPECT_EQ(version_of(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace murel::test
