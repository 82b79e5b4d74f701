#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include "base/scope_exit.h"
#include "base/text.h"
#include "tests/cursor_link/sweep_fixture.h"
#include "tests/support/basics/linux/resource_limit.h"

namespace murel::test {
namespace {

namespace fs = std::filesystem;

using LinkFiles = LinkFixture;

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

TEST_F(LinkFiles, TheControlListenerOutlastsAMomentWithoutFiles) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "UBSan checks the type of a thrown error through a pipe, which needs descriptors";
#endif
  const uint16_t port = must(state.raw_test_control.start(0));
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  const ScopeExit closing([client] { ::close(client); });
  const timeval patient{
      .tv_sec = std::chrono::duration_cast<std::chrono::seconds>(kPatience).count(), .tv_usec = 0};
  ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &patient, sizeof patient);
  const int lowest_free = ::dup(client);
  ::close(lowest_free);
  {
    // The connection waits in the backlog while the listener cannot take it.
    const auto no_more_files = limit(RLIMIT_NOFILE, lowest_free);
    sockaddr_in listener{.sin_family = AF_INET, .sin_port = htons(port)};
    listener.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&listener), sizeof listener), 0);
    ASSERT_TRUE(eventually([&] { return contains(log(), "[MURawTest] control accept failed: "); }));
  }
  const std::string_view request = "STATUS\n";
  ASSERT_EQ(::write(client, request.data(), request.size()), std::ssize(request));
  std::string reply;
  std::array<char, 512> buffer{};
  for (ssize_t size = 0; (size = ::read(client, buffer.data(), buffer.size())) > 0;) {
    reply.append(buffer.data(), static_cast<size_t>(size));
  }
  EXPECT_THAT(reply, testing::HasSubstr(R"("ok":true)"));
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
