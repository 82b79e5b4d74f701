#include <sys/resource.h>

#include <csignal>

#include "base/scope_exit.h"
#include "tests/cursor_link/sweep_fixture.h"

namespace murel::test {
namespace {

namespace fs = std::filesystem;

using LinkFiles = LinkFixture;

auto limit(decltype(RLIMIT_FSIZE) resource, rlim_t value) {
  rlimit before{};
  getrlimit(resource, &before);
  const rlimit lowered{value, before.rlim_max};
  setrlimit(resource, &lowered);
  return ScopeExit([resource, before] { setrlimit(resource, &before); });
}

TEST_F(LinkFiles, OnlyItsOwnerCanReadThePhonesSecret) {
  paired_phone();
  EXPECT_EQ(fs::status(app_data() / "cursor-link-trust.json").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(LinkFiles, TheDesktopIdSurvivesAReadThatFails) {
  const Path file = app_data() / "desktop-instance-id";
  must(create_folders(app_data()));
  // A link to itself cannot be opened, yet could be replaced.
  fs::create_symlink(file, file);
  EXPECT_EQ(link.trust.desktop_instance_id(), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(file));
}

TEST_F(Sweep, AnArtifactThatLacksItsVerdictIsNotReportedComplete) {
  begin();
  // Nothing is probed, so only the last flush writes.
  clock.advance(90s);
  (void)std::signal(SIGXFSZ, SIG_IGN);
  const Json done = [&] {
    const auto full_disk = limit(RLIMIT_FSIZE, 100);
    return sweep();
  }();
  EXPECT_THAT(done["reportText"].text(), testing::StartsWith("artifact_write_failed: "));
  EXPECT_EQ(done["artifactPath"], "");
}

}  // namespace
}  // namespace murel::test
