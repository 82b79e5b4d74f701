#include <gmock/gmock.h>

#include "tests/support/headless/installation.h"

namespace murel::test {
namespace {

// The program's output goes into a pipe that it holds open itself and that nobody reads.
Process start_unread(const Installation& installation, const Path& pipe) {
  ProcessOptions options = installation.command("murel-headless");
  std::vector<std::string> arguments{"-c",
                                     R"(pipe=$1; shift; mkfifo "$pipe" && exec 3<>"$pipe" && )"
                                     R"(exec "$@" >"$pipe")",
                                     "sh", path_text(pipe), path_text(options.program)};
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  options.program = "sh";
  options.arguments = std::move(arguments);
  options.pipe_input = true;
  return must(Process::spawn(options));
}

TEST(HeadlessOutput, AClientThatStopsReadingDoesNotHoldTheExit) {
  Installation installation;
  Process app = start_unread(installation, installation.root() / "output");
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
  EXPECT_THAT(installation.log_file_text(), testing::EndsWith("exit: every thread has ended\n"));
}

}  // namespace
}  // namespace murel::test
