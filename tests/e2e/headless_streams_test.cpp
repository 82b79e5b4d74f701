#include <gmock/gmock.h>

#include "tests/support/headless/headless_app.h"

namespace murel::test {
namespace {

using testing::EndsWith;

TEST(HeadlessOutput, AClientThatStopsReadingDoesNotHoldTheExit) {
  Installation installation;
  ProcessOptions command =
      with_unread_stream(installation.command("murel-headless"), installation.root() / "output",
                         Process::Stream::output);
  command.pipe_input = true;
  Process app = must(Process::spawn(command));
  std::string requests;
  for (int id = 1; id <= 5'000; ++id) {
    requests += fmt::format(R"({{"id":{},"cmd":"core_info"}})"
                            "\n",
                            id);
  }
  must(app.write_input(requests));
  app.close_input();
  const std::optional<int> exit_code = must(app.wait(patience()));
  if (!exit_code) {
    app.kill();
  }
  EXPECT_EQ(exit_code, 0);
  EXPECT_THAT(installation.log_file_text(), EndsWith("exit: every thread has ended\n"));
}

TEST(HeadlessInput, ALineFarLongerThanAnyRequestIsRefusedWithoutBeingHeld) {
  constexpr size_t kLineMegabytes = 512;
  const Installation installation;
  HeadlessApp app(installation);
  const std::string megabyte(size_t{1024} * 1024, 'x');
  for (size_t written = 0; written < kLineMegabytes; ++written) {
    app.send_bytes(megabyte);
  }
  app.send_bytes("\n");
  EXPECT_THAT(error_text(error_of(app.reply(Json()))), testing::HasSubstr("longer than"));
  EXPECT_EQ(app.ok("core_info")["platform"], "windows");

  // Under Wine the process is only the one that started the application.
  if (!under_wine() && !kSanitized) {
    fmt::print("peak memory {:.1f} MB after a line of {} MiB\n", app.peak_resident_megabytes(),
               kLineMegabytes);
    EXPECT_LT(app.peak_resident_megabytes(), double{kLineMegabytes} / 4);
  }
}

}  // namespace
}  // namespace murel::test
