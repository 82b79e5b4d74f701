// The real mouse test window, in both of its modes and both languages: the player moves the cursor
// onto Stop and clicks, with the mouse held by the test as it runs.
#include <gmock/gmock.h>

#include "base/text.h"
#include "tests/support/basics/basics.h"
#include "tests/support/desktop/desktop.h"

namespace murel::test {
namespace {

struct Point {
  int x = 0;
  int y = 0;
};

struct Case {
  std::string language;
  bool confined = false;
};

// The middle of what the window shows in the buttons' colour in runs too long for the dashed border
// of the area: the one button of the window. None when there is none.
std::optional<Point> middle_of_button(std::string_view picture) {
  // A binary PPM, "P6 width height 255" and then three bytes a pixel.
  std::istringstream header{std::string(picture.substr(0, 32))};
  std::string magic;
  int64_t width = 0;
  int64_t height = 0;
  int64_t most = 0;
  header >> magic >> width >> height >> most;
  const auto start = static_cast<size_t>(header.tellg()) + 1;
  if (magic != "P6" || most != 255 || picture.size() < start + size_t(width * height * 3)) {
    throw std::runtime_error(fmt::format("not a picture of the window: {}", picture.substr(0, 40)));
  }
  const auto is_button = [&](int64_t x, int64_t y) {
    const size_t at = start + size_t((y * width + x) * 3);
    return picture.substr(at, 3) == "\x4f\xd1\xb5";
  };
  constexpr int64_t kLongRun = 24;
  int64_t sum_x = 0;
  int64_t sum_y = 0;
  int64_t found = 0;
  for (int64_t y = 0; y < height; ++y) {
    for (int64_t x = 0, run = 0; x < width; ++x) {
      run = is_button(x, y) ? run + 1 : 0;
      if (run == kLongRun) {
        sum_x += x;
        sum_y += y;
        ++found;
      }
    }
  }
  if (found == 0) {
    return std::nullopt;
  }
  return Point{static_cast<int>(sum_x / found), static_cast<int>(sum_y / found)};
}

class DesktopMouseTest : public testing::TestWithParam<Case> {
 protected:
  void TearDown() override {
    if (HasFailure()) {
      std::cout << "the daily log:\n" << installation_.log_file_text();
    }
  }

  std::string picture_of(const std::string& window) const {
    RunningProgram import({.program = "import",
                           .arguments = {"-window", window, "-depth", "8", "ppm:-"},
                           .environment = {{"DISPLAY", desktop_.display()}}});
    import.wait();
    return import.output();
  }

  Point pointer() const {
    const std::string shell = desktop_.xdotool({"getmouselocation", "--shell"});
    const auto value = [&](std::string_view name) {
      const size_t at = shell.find(fmt::format("{}=", name));
      return std::stoi(shell.substr(at + name.size() + 1));
    };
    return {value("X"), value("Y")};
  }

  // In the window's coordinates; the window manager's frame is left out by its own.
  Point window_origin(const std::string& window) const {
    desktop_.xdotool({"mousemove", "--window", window, "0", "0"});
    return pointer();
  }

  const Desktop desktop_;
  Installation installation_;
  std::optional<RunningProgram> murel_;
};

TEST_P(DesktopMouseTest, AClickOnStopStopsIt) {
  if (GetParam().language != "en") {
    // The main window's choice, which the next start remembers.
    murel_.emplace(desktop_.command(installation_));
    const std::string main = desktop_.wait_for_window("main");
    desktop_.xdotool({"windowactivate", "--sync", main});
    desktop_.xdotool({"mousemove", "--window", main, "1107", "19", "click", "1"});
    desktop_.close_window("main");
    ASSERT_EQ(murel_->wait(), 0);
  }
  murel_.emplace(desktop_.command(installation_));
  // From Play, which has the focus, to the mouse test's link.
  desktop_.xdotool({"windowactivate", "--sync", desktop_.wait_for_window("main")});
  desktop_.xdotool({"key", "Tab", "Return"});
  const std::string window = desktop_.wait_for_window("native-probe");
  desktop_.xdotool({"windowactivate", "--sync", window});
  // Once Start shows, the page has given it the focus.
  ASSERT_TRUE(eventually([&] { return middle_of_button(picture_of(window)).has_value(); }));
  const Point origin = window_origin(window);
  // Inside the area, where neither mode moves it.
  desktop_.xdotool({"mousemove", "--window", window, "400", "300"});
  if (GetParam().confined) {
    // From Start, which has the focus, back to the mode, and then its second.
    desktop_.xdotool({"key", "shift+Tab", "shift+Tab", "shift+Tab", "Down", "Tab", "Tab", "Tab"});
  }
  desktop_.xdotool({"key", "Return"});
  const std::string started = fmt::format("native-capture probe started mode={}",
                                          GetParam().confined ? "state1" : "state2");
  ASSERT_TRUE(eventually([&] { return contains(installation_.log_file_text(), started); }));

  // Where Stop shows while it runs.
  std::optional<Point> stop;
  ASSERT_TRUE(eventually([&] {
    const std::optional<Point> button = middle_of_button(picture_of(window));
    const bool moved = stop && button && stop->x == button->x && stop->y == button->y;
    stop = button;
    return moved;
  }));
  const Point from = pointer();
  desktop_.xdotool({"mousemove_relative", "--", std::to_string(origin.x + stop->x - from.x),
                    std::to_string(origin.y + stop->y - from.y)});
  constexpr std::string_view kStopped = "native-capture probe stopped";
  const size_t stops = count_of(installation_.log_file_text(), kStopped);
  desktop_.xdotool({"click", "1"});

  EXPECT_TRUE(
      eventually([&] { return count_of(installation_.log_file_text(), kStopped) > stops; }, 10s));
}

INSTANTIATE_TEST_SUITE_P(, DesktopMouseTest,
                         testing::Values(Case{"en", false}, Case{"zh-CN", false}, Case{"en", true},
                                         Case{"zh-CN", true}),
                         [](const auto& test) {
                           return fmt::format("{}{}", test.param.confined ? "Confined" : "Raw",
                                              test.param.language == "en" ? "English" : "Chinese");
                         });

}  // namespace
}  // namespace murel::test
