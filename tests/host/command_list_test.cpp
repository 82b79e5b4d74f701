#include <gmock/gmock.h>

#include <regex>
#include <set>

#include "app/shell/app_config.h"
#include "app/shell/application.h"
#include "base/files.h"
#include "base/text.h"
#include "host/headless.h"
#include "tests/support/basics/basics.h"

namespace murel::test {
namespace {

using KeyLists = std::map<std::string, std::vector<std::string>>;

// The words in backticks of one cell of a table's line.
std::vector<std::string> quoted_in(std::string_view cell) {
  std::vector<std::string> words;
  const std::vector<std::string_view> parts = split(cell, '`');
  for (size_t i = 1; i < parts.size(); i += 2) {
    words.emplace_back(parts[i]);
  }
  return words;
}

std::string document() { return must(read_file(source_file("docs/commands.md"))); }

// The names in the first column of the document's table lines that begin with `prefix`.
std::set<std::string> documented_names(std::string_view prefix) {
  const std::string text = document();
  std::set<std::string> names;
  for (const std::string_view line : split(text, '\n')) {
    if (line.starts_with(prefix)) {
      // Markdown wants the bar escaped inside a table.
      std::string name(split(line, '`')[1]);
      std::erase(name, '\\');
      names.insert(std::move(name));
    }
  }
  return names;
}

// Each event that a source file names, in any folder below `folder`.
void add_events_named_below(const Path& folder, std::set<std::string>& events) {
  const std::regex event_name(R"re("(murel://[a-z0-9-]+)")re");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string text = entry.is_regular_file() ? must(read_file(entry.path())) : "";
    for (auto match = std::sregex_iterator(text.begin(), text.end(), event_name);
         match != std::sregex_iterator(); ++match) {
      events.insert((*match)[1]);
    }
  }
}

TEST(CommandList, DocumentNamesExactlyTheApplicationsCommands) {
  const TempFolder root;
  const std::unique_ptr<Host> host = Host::create(app_config(), {make_record_windows()});
  const Application application(*host, root.folders(), steady_now());

  const std::string text = document();
  KeyLists documented;
  for (const std::string_view line : split(text, '\n')) {
    // The events and the host's own commands have a colon in their names.
    if (line.starts_with("| `") && !contains(split(line, '`')[1], ":")) {
      documented.emplace(split(line, '`')[1], quoted_in(split(line, '|').at(2)));
    }
  }
  KeyLists registered;
  for (const auto& [name, keys] : application.command_arguments()) {
    registered.emplace(name, std::vector<std::string>(keys.begin(), keys.end()));
  }
  EXPECT_THAT(registered, testing::ContainerEq(documented));
}

TEST(CommandList, DocumentNamesEveryHostCommandThatAPageMayCall) {
  std::set<std::string> allowed;
  for (const auto& [window, commands] : app_config().permissions) {
    allowed.insert(commands.begin(), commands.end());
  }
  EXPECT_THAT(allowed, testing::ContainerEq(documented_names("| `plugin:")));
}

TEST(CommandList, DocumentNamesEveryEvent) {
  std::set<std::string> named;
  for (const char* const folder : {"app", "murel-host", "frontend/src"}) {
    add_events_named_below(source_file(folder), named);
  }
  // The page's own origin, not an event.
  named.erase("murel://localhost");
  EXPECT_THAT(named, testing::ContainerEq(documented_names("| `murel://")));
}

}  // namespace
}  // namespace murel::test
