// The built page, drawn by headless Chromium beside a stand-in for the host (rendered/): the main
// window opens the play window where it asks, and both are measured in each of their states.
#include <gmock/gmock.h>

#include "base/text.h"
#include "tests/support/basics/basics.h"
#include "tests/support/basics/running_program.h"

namespace murel::test {
namespace {

using testing::IsEmpty;

struct Scene {
  std::string orientation;
  std::string language;
  // The desktop's room, which the page sizes the play window by.
  int available_width = 1366;
  int available_height = 728;
  int main_width = 1280;
  int main_height = 820;
};

// The text of an element, as the browser wrote it out.
std::string unescaped(std::string_view html) {
  std::string text;
  for (size_t at = 0; at < html.size(); ++at) {
    bool replaced = false;
    for (const auto& [entity, letter] : {std::pair{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}}) {
      if (html.substr(at).starts_with(entity)) {
        text += letter;
        at += std::string_view(entity).size() - 1;
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      text += html[at];
    }
  }
  return text;
}

// What went wrong in the scene, as the page measured it.
std::vector<std::string> problems_in(const Scene& scene) {
  const TempFolder folder;
  for (const char* file : {"desktop.html", "desktop.js", "window.html", "host.js", "bounds.js"}) {
    std::filesystem::copy_file(source_file(Path("tests/frontend/rendered") / file), folder / file);
  }
  for (const char* file : {"page.js", "page.css"}) {
    std::filesystem::copy_file(program_folder().parent_path() / "frontend" / file, folder / file);
  }
  const std::string query = fmt::format(
      "orientation={}&language={}&availWidth={}&availHeight={}&mainWidth={}&mainHeight={}",
      scene.orientation, scene.language, scene.available_width, scene.available_height,
      scene.main_width, scene.main_height);
  // Virtual time runs only while the page waits for a timer, so a busy machine cannot cut it short.
  RunningProgram chromium(
      {.program = "chromium",
       .arguments = {"--headless", "--no-sandbox", "--disable-gpu",
                     "--user-data-dir=" + (folder / "profile").string(),
                     "--virtual-time-budget=10000", "--window-size=1700,2000", "--dump-dom",
                     "file://" + (folder / "desktop.html").string() + "?" + query}});
  if (chromium.wait() != 0) {
    throw std::runtime_error("chromium failed: " + chromium.errors());
  }
  const std::string dom = chromium.output();
  const std::string opening = "<pre id=\"report\">";
  const size_t start = dom.find(opening);
  const size_t end = dom.find("</pre>", start);
  if (start == std::string::npos || end == std::string::npos) {
    throw std::runtime_error("the page wrote no report: " + dom);
  }
  std::vector<std::string> problems;
  for (const Json& problem :
       json(unescaped(dom.substr(start + opening.size(), end - start - opening.size())))
           .elements()) {
    problems.emplace_back(problem.text());
  }
  return problems;
}

class RenderedPage : public testing::TestWithParam<Scene> {};

TEST_P(RenderedPage, ShowsEveryWindowsHeaderAndTheMarksWhole) {
  EXPECT_THAT(problems_in(GetParam()), IsEmpty());
}

std::vector<Scene> scenes() {
  std::vector<Scene> scenes;
  for (const char* language : {"en", "zh-CN"}) {
    for (const char* orientation :
         {"landscapeLeft", "landscapeRight", "portrait", "portraitInverted"}) {
      scenes.push_back({.orientation = orientation, .language = language});
      scenes.push_back({.orientation = orientation,
                        .language = language,
                        .available_width = 1920,
                        .available_height = 1040});
    }
    // The main window as small as it can be made.
    scenes.push_back(
        {.orientation = "portrait", .language = language, .main_width = 1200, .main_height = 680});
  }
  return scenes;
}

INSTANTIATE_TEST_SUITE_P(, RenderedPage, testing::ValuesIn(scenes()), [](const auto& scene) {
  const Scene& shown = scene.param;
  return fmt::format("{}_{}_{}x{}_main{}x{}", shown.orientation,
                     shown.language == "en" ? "English" : "Chinese", shown.available_width,
                     shown.available_height, shown.main_width, shown.main_height);
});

}  // namespace
}  // namespace murel::test
