// The real program on a desktop of its own, with the example profile, played through xdotool.
#include <gmock/gmock.h>

#include <cmath>
#include <csignal>
#include <set>

#include "base/numbers.h"
#include "base/text.h"
#include "tests/support/board/bridge_board.h"
#include "tests/support/cloud/app_cloud.h"
#include "tests/support/desktop/desktop.h"

namespace murel::test {
namespace {

using testing::IsEmpty;

// In the pixels of the example's screen, 2400 × 1080 with the phone's top to the left.
struct Pixel {
  long x;
  long y;
  auto operator<=>(const Pixel&) const = default;
};

std::ostream& operator<<(std::ostream& stream, const Pixel& pixel) {
  return stream << pixel.x << ',' << pixel.y;
}

constexpr Pixel kPadForward{408, 572};
constexpr Pixel kAimCentre{1440, 486};
constexpr Pixel kFire{1992, 712};

// Many profiles, all alike: the up arrow touches 600,540, and Shift with the wheel 1200,540.
void fill_library(FakeCloud& cloud) {
  const Json::Array listed(40, json(R"({"id":"raid","name":"Raid"})"));
  cloud.on("GET /profiles", json_reply(Json::object({{"results", listed}})));
  cloud.on_json("GET /profiles/raid", R"({"id":"raid","configData":{"scenes":[{"id":"s","mappings":[
      {"mappingType":"Tap","position":{"x":25,"y":50},"shortcut":{"keyName":"KEYCODE_DPAD_UP"}},
      {"mappingType":"Tap","position":{"x":50,"y":50},"mode":"SingleOnDown","duration":60000,
       "shortcut":{"keyName":"BUTTON_SCROLL_UP","modifier":"KEYCODE_SHIFT_LEFT"}}
      ]}]}})");
}

// The processes in which WebKit runs a program's pages, below it through any sandbox, stopped: they
// answer nothing, as a page that loops forever. They go on when this goes.
class HungPages {
 public:
  explicit HungPages(pid_t program) {
    std::map<pid_t, pid_t> parents;
    std::vector<pid_t> pages;
    std::error_code unlisted;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", unlisted)) {
      const std::optional<pid_t> id = parse_integer<pid_t>(path_text(entry.path().filename()));
      const std::string stat = read_file(entry.path() / "stat").value_or("");
      // The name stands in brackets, and may hold any character; the parent follows the state.
      const size_t name_end = stat.rfind(')');
      if (!id || name_end == std::string::npos) {
        continue;
      }
      const std::string rest = stat.substr(name_end + 1);
      const auto fields = split_words(rest);
      parents[*id] = fields.size() > 1 ? parse_integer<pid_t>(fields[1]).value_or(0) : 0;
      const std::string command = read_file(entry.path() / "cmdline").value_or("");
      if (std::string_view(command.c_str()).ends_with("/WebKitWebProcess")) {
        pages.push_back(*id);
      }
    }
    for (const pid_t page : pages) {
      pid_t above = page;
      for (int depth = 0; above > 1 && above != program && depth < 16; ++depth) {
        above = parents[above];
      }
      if (above == program && ::kill(page, SIGSTOP) == 0) {
        stopped_.push_back(page);
      }
    }
  }
  HungPages(const HungPages&) = delete;
  HungPages& operator=(const HungPages&) = delete;
  ~HungPages() {
    for (const pid_t page : stopped_) {
      ::kill(page, SIGCONT);
    }
  }

  size_t count() const { return stopped_.size(); }

 private:
  std::vector<pid_t> stopped_;
};

class Play : public testing::Test {
 protected:
  void SetUp() override {
    if (under_wine()) {
      GTEST_SKIP() << "Wine has no web view";
    }
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "ThreadSanitizer cannot see WebKit's own locks";
#endif
    cloud.emplace(installation);
    fill_library(*cloud);
    murel.emplace(desktop.command(installation));
    // The page asks once it is showing.
    ASSERT_TRUE(eventually([&] { return !cloud->requests("GET /profiles").empty(); }));
    window = desktop.wait_for_window("main");
    desktop.xdotool({"windowactivate", "--sync", window});
    choose_phone();
  }

  virtual void choose_phone() {
    // The port's field comes just before Play, which has the focus.
    desktop.xdotool({"key", "shift+Tab", "type", board.port()});
  }

  void press_play() {
    desktop.xdotool({"key", "Return"});
    window = desktop.wait_for_window("mapping");
    await_log("native-capture started mode=state1");
  }

  void TearDown() override {
    if (HasFailure() && murel) {
      std::cout << murel->errors();
    }
  }

  // Until the log holds the text `times` times.
  void await_log(std::string_view text, size_t times = 1) {
    ASSERT_TRUE(eventually([&] { return count_of(murel->errors(), text) >= times; })) << text;
  }

  std::set<Pixel> fingers() const {
    std::set<Pixel> points;
    for (const auto& [id, touch] : board.fingers_down()) {
      points.insert(
          {std::lround(touch.y * 2400.0 / 32767), std::lround(1080 - touch.x * 1080.0 / 32767)});
    }
    return points;
  }

  void expect_fingers(const std::set<Pixel>& points) {
    if (!eventually([&] { return fingers() == points; })) {
      EXPECT_EQ(fingers(), points);
    }
  }

  // Of the pointer, after a push far to the left.
  int leftmost_x() const {
    desktop.xdotool({"mousemove_relative", "--", "-3000", "0"});
    const std::string location = desktop.xdotool({"getmouselocation"});
    return parse_integer<int>(split_words(location).at(0).substr(2)).value();
  }

  // Of the program's threads, those whose names begin so.
  size_t threads_named(std::string_view start) const {
    size_t count = 0;
    const Path tasks = Path("/proc") / std::to_string(murel->id()) / "task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
      count += read_file(task.path() / "comm").value_or("").starts_with(start) ? 1 : 0;
    }
    return count;
  }

  void start_aiming() {
    desktop.xdotool({"key", "Tab"});
    await_log("native-capture raw-input window up");
  }

  // Of the program's own doing: this desktop has no keyring, and another program may hold the
  // raw test's fixed port.
  std::vector<std::string> warnings() const {
    std::vector<std::string> found;
    const std::string errors = murel->errors();
    for (const std::string_view line : split(errors, '\n')) {
      if (contains(line, " WARN ") && !contains(line, "keyring entry") &&
          !contains(line, "raw-test control failed to start")) {
        found.emplace_back(line);
      }
    }
    return found;
  }

  Installation installation;
  std::optional<AppCloud> cloud;
  BridgeBoard board;
  Desktop desktop;
  std::optional<RunningProgram> murel;
  // The one that the player is in.
  std::string window;
};

// The player leaves "No phone" chosen, and plays to the screen alone.
class PlayAlone : public Play {
 protected:
  void choose_phone() override {}
};

TEST_F(PlayAlone, LogsNoWarning) {
  press_play();
  desktop.xdotool({"key", "w"});
  await_log("touch reports do not reach the HID session");
  desktop.xdotool({"key", "alt+F4"});
  await_log("trail stream client disconnected");
  EXPECT_THAT(warnings(), IsEmpty());
}

TEST_F(Play, KeysAndMouseBecomeFingersAndClosingTheWindowLiftsThem) {
  press_play();
  desktop.xdotool({"keydown", "w"});
  expect_fingers({kPadForward});

  start_aiming();
  desktop.xdotool({"mousemove_relative", "--", "40", "-25", "mousemove_relative", "20", "5"});
  const Pixel aimed{kAimCentre.x + 60, kAimCentre.y - 20};
  expect_fingers({kPadForward, aimed});
  desktop.xdotool({"mousedown", "1"});
  expect_fingers({kPadForward, aimed, kFire});
  desktop.xdotool({"mouseup", "1"});
  expect_fingers({kPadForward, aimed});

  desktop.xdotool({"key", "alt+F4"});
  expect_fingers({});
  await_log("force-released reason=window-destroyed");
  EXPECT_EQ(leftmost_x(), 0);
  await_log("trail stream client disconnected");
  EXPECT_THAT(warnings(), IsEmpty());
}

TEST_F(Play, TheCursorTouchesTheScreenAndStaysInsideUntilItIsFreed) {
  press_play();
  EXPECT_GT(leftmost_x(), 0);
  // The window is 1280 × 576 below its title bar.
  desktop.xdotool({"mousemove", "--window", window, "320", "316", "mousedown", "1"});
  expect_fingers({{600, 540}});
  desktop.xdotool({"mousemove_relative", "320", "0"});
  expect_fingers({{1200, 540}});
  desktop.xdotool({"mouseup", "1", "keydown", "w"});
  expect_fingers({kPadForward});

  desktop.xdotool({"key", "F8"});
  expect_fingers({});
  await_log("native-capture stopped");
  EXPECT_EQ(leftmost_x(), 0);
}

TEST_F(Play, LosingTheFocusReleasesEverything) {
  press_play();
  start_aiming();
  desktop.xdotool({"keydown", "w", "mousedown", "1"});
  expect_fingers({kPadForward, kFire});

  desktop.xdotool({"windowactivate", desktop.wait_for_window("main")});
  expect_fingers({});
  await_log("native-capture stopped");
  EXPECT_EQ(leftmost_x(), 0);
}

// A hung page can neither see the focus go nor let go of a key. Once it answers again, it is paused
// as after a lost focus, until the player resumes; what was pressed while it hung touches nothing.
TEST_F(Play, AHungPageReleasesEverythingAndIsPausedOnceItAnswers) {
  press_play();
  start_aiming();
  desktop.xdotool({"keydown", "w", "mousedown", "1"});
  expect_fingers({kPadForward, kFire});

  size_t touches_when_released = 0;
  {
    const HungPages hung(static_cast<pid_t>(murel->id()));
    ASSERT_GT(hung.count(), 0U);
    // WebKit finds the page hung once an event goes unanswered. Before it does, the capture still
    // sends the page the buttons that it reads.
    desktop.xdotool({"key", "a", "click", "3"});
    expect_fingers({});
    await_log("native-capture force-released reason=page-unresponsive");
    EXPECT_EQ(leftmost_x(), 0);
    touches_when_released = board.touches().size();
    desktop.xdotool({"keyup", "w", "mouseup", "1", "key", "d", "key", "s"});
  }
  await_log("the page of window mapping responds again");

  desktop.xdotool({"keydown", "w"});
  EXPECT_EQ(leftmost_x(), 0);
  // F8 resumes a paused page, aiming still; a page that believed it still played would pause.
  desktop.xdotool({"keyup", "w", "key", "F8"});
  await_log("native-capture started mode=state2");
  EXPECT_EQ(board.touches().size(), touches_when_released);
  desktop.xdotool({"keydown", "w"});
  expect_fingers({kPadForward});
}

// As above, for the mouse test: a start stops any run first, and so says "stopped".
TEST_F(Play, AHungMouseTestFreesTheMouseAndStopsOnceItAnswers) {
  // Past Play, to the mouse test's button; its window gives Start the focus.
  desktop.xdotool({"key", "Tab", "key", "Tab", "key", "Return"});
  window = desktop.wait_for_window("native-probe");
  desktop.xdotool({"windowactivate", "--sync", window});
  // The key does nothing until the page has drawn its button.
  ASSERT_TRUE(eventually([&] {
    desktop.xdotool({"key", "Return"});
    return eventually([&] { return contains(murel->errors(), "probe started mode=state2"); }, 1s);
  }));
  const size_t stops = count_of(murel->errors(), "native-capture probe stopped");
  EXPECT_GT(leftmost_x(), 0);
  EXPECT_EQ(threads_named("native-probe"), 2U);

  {
    const HungPages hung(static_cast<pid_t>(murel->id()));
    ASSERT_GT(hung.count(), 0U);
    desktop.xdotool({"key", "a"});
    await_log("native-capture probe force-released");
    EXPECT_EQ(leftmost_x(), 0);
    EXPECT_TRUE(eventually([&] { return threads_named("native-probe") == 0; }));
  }
  // Its run ends, as when its window loses the focus.
  await_log("native-capture probe stopped", stops + 1);
  desktop.xdotool({"key", "Return"});
  await_log("probe started mode=state2", 2);
  EXPECT_GT(leftmost_x(), 0);
}

TEST_F(Play, ABoardThatGoesAwayGivesTheMouseBack) {
  press_play();
  desktop.xdotool({"keydown", "w"});
  expect_fingers({kPadForward});
  board.unplug();
  await_log("native-capture stopped");
}

TEST_F(Play, ABoardPulledWhileNothingIsPressedEndsPlayAndIsSaidToHaveGone) {
  press_play();
  board.unplug();
  await_log("hid session failure code=runtime_device_lost");
  await_log("native-capture stopped");
}

TEST_F(Play, AProfileFromTheCloudCanBeChosen) {
  // Back past the phone, the orientation and the file's button, to the list of profiles.
  desktop.xdotool({"key", "--repeat", "4", "shift+Tab"});
  // The arrow does nothing until the page has drawn the library.
  ASSERT_TRUE(eventually([&] {
    desktop.xdotool({"key", "Down"});
    return eventually([&] { return !cloud->requests("GET /profiles/raid").empty(); }, 1s);
  }));
  press_play();
  desktop.xdotool({"keydown", "Up"});
  expect_fingers({{600, 540}});

  // Two steps, since the engine takes none in its first moments.
  desktop.xdotool({"mousemove", "--window", window, "320", "316", "keydown", "Shift_L"});
  desktop.xdotool({"click", "--repeat", "2", "--delay", "300", "4"});
  expect_fingers({{600, 540}, {1200, 540}});
}

}  // namespace
}  // namespace murel::test
