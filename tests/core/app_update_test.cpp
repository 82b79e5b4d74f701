#include "core/api/app_update.h"

#include <gmock/gmock.h>

#include "tests/support/cloud/fake_cloud.h"

namespace murel::test {
namespace {

TEST(InstallerDownload, TakesAsLongAsTheInstallerKeepsComing) {
  FakeCloud server;
  server.on("GET /setup", {.body = "setup", .byte_pause = 40ms});
  // Much less than the line takes for the whole installer.
  HttpAgent agent({.time_limit = 100ms});
  const TempFolder folder;
  const Path file = folder / "setup.exe";
  must(app_update_download_file(agent,
                                {server.url("/setup"), 5, "a0f848942ce863cf53c0fa6cc684007d"}, file,
                                [](uint64_t, uint64_t) {}));
  EXPECT_EQ(must(read_file(file)), "setup");
}

}  // namespace
}  // namespace murel::test
