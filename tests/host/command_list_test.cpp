#include <gmock/gmock.h>

#include "app/shell/app_config.h"
#include "app/shell/application.h"
#include "base/text.h"
#include "host/headless.h"
#include "tests/support/basics/basics.h"

namespace murel::test {
namespace {

TEST(CommandList, DocumentNamesExactlyTheApplicationsCommands) {
  const TempFolder root;
  const std::unique_ptr<Host> host = Host::create(app_config(), {make_record_windows()});
  const Application application(*host, root.folders(), steady_now());

  const std::string document = must(read_file(source_file("docs/commands.md")));
  std::vector<std::string> documented;
  for (const std::string_view line : split(document, '\n')) {
    // The events and the host's own commands have a colon in their names.
    if (line.starts_with("| `") && !contains(split(line, '`')[1], ":")) {
      documented.emplace_back(split(line, '`')[1]);
    }
  }
  std::ranges::sort(documented);
  EXPECT_THAT(application.command_names(), testing::ContainerEq(documented));
}

}  // namespace
}  // namespace murel::test
