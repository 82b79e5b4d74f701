// The host watches the page of a window that holds the mouse: a page that stops answering is taken
// for hung though it gets no input, and at once when the player presses the key that frees the
// mouse.
#include <gmock/gmock.h>

#include "app/shell/app_config.h"
#include "base/queue.h"
#include "base/thread.h"
#include "host/backend.h"
#include "host/host.h"
#include "tests/host/frameless_window.h"
#include "tests/support/basics/basics.h"

namespace murel::test {
namespace {

// Windows whose pages answer at once, or, once hung, not until they are let go.
class HangingWindows final : public WindowSystem {
 public:
  Result<std::unique_ptr<NativeWindow>> create(const WindowSpec& spec,
                                               WindowCallbacks callbacks) override {
    callbacks_[spec.label] = std::move(callbacks);
    return std::make_unique<HangingWindow>(*this);
  }

  void run(const std::function<void()>& on_wake) override {
    while (const std::optional<std::function<void()>> job = jobs_.pop()) {
      (*job ? *job : on_wake)();
    }
  }
  void quit() override { jobs_.close(); }
  void wake() override {
    ++wakes_;
    jobs_.push({});
  }

  // As a real view does, on the window thread.
  void hang() {
    jobs_.push([this] { hung_ = true; });
  }
  void answer() {
    jobs_.push([this] {
      hung_ = false;
      for (const auto& held : std::exchange(held_, {})) {
        held();
      }
    });
  }
  void press(const std::string& label, const std::string& key) {
    jobs_.push([this, label, key] { callbacks_.at(label).on_function_key(key); });
  }
  // Holds up the window thread for `span`, as other work would, while the page answers what it
  // holds: its answer, and then `then`, wait behind the watch's next tick.
  void answer_while_busy(Duration span, std::function<void()> then) {
    jobs_.push([this, span, then = std::move(then)] {
      const int woken = wakes_;
      EXPECT_TRUE(eventually([&] { return wakes_ > woken; }));
      answer();
      jobs_.push(then);
      std::this_thread::sleep_for(span);
    });
  }
  size_t questions_held() const { return questions_held_; }

 private:
  struct HangingWindow final : FramelessWindow {
    explicit HangingWindow(HangingWindows& system) : windows(system) {}

    void post_to_page(const std::string& /*message*/) override {}
    void ask_page(std::function<void()> on_answer) override {
      if (windows.hung_) {
        windows.held_.push_back(std::move(on_answer));
        ++windows.questions_held_;
      } else {
        on_answer();
      }
    }

    HangingWindows& windows;
  };

  // Only the window thread touches these.
  std::map<std::string, WindowCallbacks> callbacks_;
  bool hung_ = false;
  std::vector<std::function<void()>> held_;
  std::atomic<size_t> questions_held_ = 0;
  std::atomic<int> wakes_ = 0;
  Queue<std::function<void()>> jobs_;
};

// Every page hangs at once; the play window's is the one watched.
class WatchedPlay final : private HostClient {
 public:
  explicit WatchedPlay(Duration hung_after) {
    AppConfig config = app_config();
    config.hung_page_after = hung_after;
    thread_ = Thread::start_essential("test-windows", [this, config] {
      auto windows = std::make_unique<HangingWindows>();
      windows_ = windows.get();
      host_ = Host::create(config, {std::move(windows)});
      must(host_->run(*this));
    });
    ready_.pop(patience()).value();
    must(host_->create_window({.label = std::string(kMappingWindow)}))->watch_page(true);
  }
  ~WatchedPlay() override {
    host_->exit(0);
    thread_.join();
  }

  HangingWindows& windows() { return *windows_; }
  // "hung main", "answers mapping" and so on, in order; "nothing" when none comes.
  std::string next() { return heard_.pop(patience()).value_or("nothing"); }
  // Is heard when the window thread has run what was queued before.
  std::function<void()> mark(const std::string& what) {
    return [this, what] { heard_.push(what); };
  }

 private:
  void on_ready() override { ready_.push(true); }
  void on_window_destroyed(const std::string& /*label*/) override {}
  void on_page_unresponsive(const std::string& label) override { heard_.push("hung " + label); }
  void on_page_responsive(const std::string& label) override { heard_.push("answers " + label); }
  void on_exit() override {}
  void on_command(Invocation invocation) override { invocation.reply(Json()); }

  HangingWindows* windows_ = nullptr;
  std::unique_ptr<Host> host_;
  Queue<bool> ready_;
  Queue<std::string> heard_;
  Thread thread_;
};

TEST(PageWatch, AWatchedPageThatStopsAnsweringIsTakenForHungUntilItAnswers) {
  WatchedPlay play(1s);
  const Instant hung = steady_now();
  play.windows().hang();
  // The main window's page hangs too, but holds nothing.
  EXPECT_EQ(play.next(), "hung mapping");
  std::cout << "taken for hung after " << whole_millis(steady_now() - hung) << " ms\n";
  play.windows().answer();
  EXPECT_EQ(play.next(), "answers mapping");

  play.windows().hang();
  EXPECT_EQ(play.next(), "hung mapping");
}

TEST(PageWatch, TheKeyThatFreesTheMouseFindsAHungPageAtOnce) {
  // Longer than the test waits.
  WatchedPlay play(1h);
  play.windows().hang();
  const Instant pressed = steady_now();
  play.windows().press(std::string(kMappingWindow), "F8");
  EXPECT_EQ(play.next(), "hung mapping");
  std::cout << "taken for hung " << whole_millis(steady_now() - pressed) << " ms after F8\n";
  play.windows().answer();
  EXPECT_EQ(play.next(), "answers mapping");
}

// Work that holds up the window thread keeps the page's answer waiting: the page answered in time.
TEST(PageWatch, APageIsJudgedByItsOwnDelayNotByTheWindowThreads) {
  constexpr Duration kLimit = 200ms;
  WatchedPlay play(kLimit);
  play.windows().hang();
  ASSERT_TRUE(eventually([&] { return play.windows().questions_held() > 0; }));
  // Past the question's deadline: the busy window thread is what the test is about.
  play.windows().answer_while_busy(kLimit + 100ms, play.mark("caught up"));
  EXPECT_EQ(play.next(), "caught up");
}

}  // namespace
}  // namespace murel::test
