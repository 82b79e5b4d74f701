// The real play window, whose page's process the test stops as a hang of the page would: the mouse
// is let go although the player only moves it, and at once when the player presses F8.
#include <gmock/gmock.h>
#include <signal.h>

#include <fstream>

#include "base/text.h"
#include "tests/support/basics/basics.h"
#include "tests/support/desktop/desktop.h"

namespace murel::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// The processes below `parent`, with their names, by process id.
std::map<int64_t, std::string> descendants(int64_t parent) {
  std::map<int64_t, std::pair<int64_t, std::string>> all;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line) || line.find(')') == std::string::npos) {
      continue;
    }
    // "pid (name) state ppid ...", where the name may hold anything.
    const size_t open = line.find('(');
    const size_t close = line.rfind(')');
    std::istringstream rest(line.substr(close + 2));
    std::string state;
    int64_t ppid = 0;
    rest >> state >> ppid;
    all[std::stoll(line.substr(0, open))] = {ppid, line.substr(open + 1, close - open - 1)};
  }
  std::map<int64_t, std::string> found;
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, parent_and_name] : all) {
      const int64_t ppid = parent_and_name.first;
      if (!found.contains(pid) && (ppid == parent || found.contains(ppid))) {
        found[pid] = parent_and_name.second;
        grew = true;
      }
    }
  }
  return found;
}

// Each window's page has a process of its own, and the web view may start a spare one or swap a
// page's process at any time: which is the play window's cannot be told from outside.
std::vector<int64_t> page_processes(int64_t murel) {
  std::vector<int64_t> pages;
  for (const auto& [pid, name] : descendants(murel)) {
    if (name.starts_with("WebKitWebProces")) {
      pages.push_back(pid);
    }
  }
  if (pages.empty()) {
    throw std::runtime_error("no page process below the program");
  }
  return pages;
}

class DesktopPlayWindow : public testing::Test {
 protected:
  void TearDown() override {
    for (const int64_t page : pages_) {
      kill(static_cast<pid_t>(page), SIGCONT);
    }
    if (HasFailure()) {
      std::cout << "the daily log:\n" << installation_.log_file_text();
    }
  }

  // On screen alone: "No phone" is chosen, and Play has the focus.
  void play() {
    murel_.emplace(desktop_.command(installation_));
    desktop_.xdotool({"windowactivate", "--sync", desktop_.wait_for_window("main")});
    desktop_.xdotool({"key", "Return"});
    // The window manager may keep the focus where it was; the player then clicks into the window.
    const std::string window = desktop_.wait_for_window("mapping");
    desktop_.xdotool({"windowactivate", "--sync", window});
    window_ = window;
    ASSERT_TRUE(eventually([&] { return contains(installation_.log_file_text(), kStarted); }, 20s));
    pages_ = page_processes(murel_->id());
  }

  // Whether the capture that started last still runs.
  bool capturing() const {
    const std::string log = installation_.log_file_text();
    const size_t started = log.rfind(kStarted);
    const size_t stopped = log.rfind(kStopped);
    return started != std::string::npos && (stopped == std::string::npos || stopped < started);
  }

  // Hangs the page while it holds the mouse, does what the player does, and answers whether the
  // mouse was let go for it, saying how long that took. The window manager may still take the
  // focus away once just after the window came, and the page then stops the capture itself, as at
  // any lost focus: the player clicks into the window, and it starts again.
  bool released_after_hanging(const std::function<void()>& player) {
    constexpr int kTries = 3;
    for (int attempt = 0; attempt < kTries; ++attempt) {
      if (!capturing()) {
        std::cout << "the page stopped the capture itself: clicking into the window\n";
        desktop_.xdotool({"windowactivate", "--sync", window_});
        desktop_.xdotool({"mousemove", "--window", window_, "640", "300", "click", "1"});
        if (!eventually([&] { return capturing(); }, 20s)) {
          return false;
        }
      }
      const std::string before = installation_.log_file_text();
      const size_t releases = count_of(before, kReleased);
      const size_t stops = count_of(before, kStopped);
      const Instant start = steady_now();
      hang();
      player();
      bool released = false;
      bool stopped = false;
      const bool settled = eventually(
          [&] {
            const std::string log = installation_.log_file_text();
            released = count_of(log, kReleased) > releases;
            stopped = count_of(log, kStopped) > stops;
            return released || stopped;
          },
          20s);
      if (released) {
        std::cout << kReleased << " after " << whole_millis(steady_now() - start) << " ms\n";
        return true;
      }
      answer();
      if (!settled) {
        return false;
      }
    }
    return false;
  }

  // Every page hangs, the play window's among them; only the play window's holds the mouse.
  void hang() const {
    for (const int64_t page : pages_) {
      ASSERT_GT(page, 0);  // never 0, which would stop the test too
      ASSERT_EQ(kill(static_cast<pid_t>(page), SIGSTOP), 0);
    }
  }
  void answer() const {
    for (const int64_t page : pages_) {
      ASSERT_EQ(kill(static_cast<pid_t>(page), SIGCONT), 0);
    }
  }

  static constexpr std::string_view kReleased =
      "native-capture force-released reason=page-unresponsive";
  static constexpr std::string_view kStarted = "native-capture started";
  static constexpr std::string_view kClosed =
      "native-capture force-released reason=window-destroyed";
  // Only the page's own stop; a release says so otherwise.
  static constexpr std::string_view kStopped = "native-capture stopped";

  const Desktop desktop_;
  Installation installation_;
  std::optional<RunningProgram> murel_;
  std::vector<int64_t> pages_;
  std::string window_;
};

TEST_F(DesktopPlayWindow, AHungPageLetsGoOfTheMouseThoughThePlayerOnlyMovesIt) {
  ASSERT_NO_FATAL_FAILURE(play());
  EXPECT_TRUE(released_after_hanging([&] {
    desktop_.xdotool({"mousemove_relative", "--", "40", "10"});
  }));
  answer();
  EXPECT_TRUE(eventually([&] {
    return contains(installation_.log_file_text(), "responds again; telling it what was released");
  }));
}

TEST_F(DesktopPlayWindow, F8FreesTheMouseOfAHungPageAtOnce) {
  // Longer than the test waits: only F8 can find the hang.
  installation_.set_env("MUREL_HUNG_PAGE_MS", "3600000");
  ASSERT_NO_FATAL_FAILURE(play());
  EXPECT_TRUE(released_after_hanging([&] { desktop_.xdotool({"key", "F8"}); }));
  // Not by the web view's own check, which comes seconds after a key goes unanswered.
  EXPECT_THAT(installation_.log_file_text(),
              HasSubstr("the page of window mapping left a script unanswered"));
  answer();
  EXPECT_FALSE(murel_->has_ended());
}

// Composited, a page is drawn through OpenGL, which a machine without a graphics card emulates on
// the processor: the play window's page then grew through a long play, and once died in the
// compositor's thread.
TEST_F(DesktopPlayWindow, ThePagesDrawWithoutAGraphicsCardsThreads) {
  ASSERT_NO_FATAL_FAILURE(play());
  for (const int64_t page : pages_) {
    for (const auto& entry :
         std::filesystem::directory_iterator(fmt::format("/proc/{}/task", page))) {
      std::ifstream comm(entry.path() / "comm");
      std::string name;
      std::getline(comm, name);
      EXPECT_FALSE(contains(name, "Compositor") || name.starts_with("llvmpipe")) << name;
    }
  }
}

// A key held in play that is let go once another of the program's windows has the focus: that
// window saw no press of it, and its key-up must not work a button there, such as the main
// window's Stop, which had the focus when Play was pressed.
TEST_F(DesktopPlayWindow, AKeyLetGoInTheMainWindowAfterPlayLeftItStopsNothing) {
  const struct {
    std::string way;
    std::function<void(const Desktop&, const std::string&)> leave;
  } ways[] = {
      {"minimising the play window",
       [](const Desktop& desktop, const std::string& window) {
         desktop.xdotool({"windowminimize", "--sync", window});
       }},
      {"Alt-Tab",
       [](const Desktop& desktop, const std::string&) {
         desktop.xdotool({"key", "alt+Tab"});
       }},
  };
  ASSERT_NO_FATAL_FAILURE(play());
  const std::string main = desktop_.wait_for_window("main");
  for (const auto& [way, leave] : ways) {
    const size_t starts = count_of(installation_.log_file_text(), kStarted);
    desktop_.xdotool({"keydown", "space"});
    leave(desktop_, window_);
    ASSERT_TRUE(eventually([&] { return desktop_.xdotool({"getwindowfocus"}) == main; })) << way;
    // Held past the keyboard's repeat delay, the key repeats in the window in front.
    desktop_.xdotool({"sleep", "1.5"});
    desktop_.xdotool({"keyup", "space"});
    // The player comes back and plays on.
    desktop_.xdotool({"windowactivate", "--sync", window_});
    desktop_.xdotool({"mousemove", "--window", window_, "640", "300", "click", "1"});
    EXPECT_TRUE(
        eventually([&] { return count_of(installation_.log_file_text(), kStarted) > starts; }, 20s))
        << way;
    EXPECT_THAT(installation_.log_file_text(), Not(HasSubstr(kClosed))) << way;
  }
}

}  // namespace
}  // namespace murel::test
