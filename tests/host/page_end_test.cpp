// A window whose page's process ends goes, and the other pages hear of it first, so that the main
// window can tell the player why the play window went.
#include <gmock/gmock.h>

#include "base/queue.h"
#include "tests/host/frameless_window.h"
#include "tests/host/hosted.h"

namespace murel::test {
namespace {

using testing::HasSubstr;

// Windows whose pages note what they are sent; a test ends a page's process.
class EndingPages final : public WindowSystem {
 public:
  Result<std::unique_ptr<NativeWindow>> create(const WindowSpec& spec,
                                               WindowCallbacks callbacks) override {
    callbacks_[spec.label] = std::move(callbacks);
    return std::make_unique<NotingWindow>(*this, spec.label);
  }
  void run(const std::function<void()>& on_wake) override {
    while (const std::optional<std::function<void()>> job = jobs_.pop()) {
      (*job ? *job : on_wake)();
    }
  }
  void quit() override { jobs_.close(); }
  void wake() override { jobs_.push({}); }

  // As a real view tells it, on the window thread.
  void end_page(const std::string& label) {
    jobs_.push([this, label] { callbacks_.at(label).on_page_ended(); });
  }
  // "label: message".
  std::string next_posted() { return posted_.pop(patience()).value_or("nothing"); }

 private:
  struct NotingWindow final : FramelessWindow {
    NotingWindow(EndingPages& system, std::string its_label)
        : windows(system), label(std::move(its_label)) {}
    void post_to_page(const std::string& message) override {
      windows.posted_.push(label + ": " + message);
    }
    void ask_page(std::function<void()> on_answer) override { on_answer(); }

    EndingPages& windows;
    const std::string label;
  };

  std::map<std::string, WindowCallbacks> callbacks_;
  Queue<std::string> posted_;
  Queue<std::function<void()>> jobs_;
};

TEST(PageEnd, TheWindowGoesAndTheOtherPagesHearWhich) {
  EndingPages* pages = nullptr;
  Hosted hosted([&] {
    auto made = std::make_unique<EndingPages>();
    pages = made.get();
    return made;
  });
  must(hosted.host().create_window({.label = "mapping", .size = {640, 360}}));
  pages->end_page("mapping");
  EXPECT_EQ(hosted.next_destroyed(), "mapping");
  const std::string told = pages->next_posted();
  EXPECT_THAT(told, HasSubstr("main: "));
  EXPECT_THAT(told, HasSubstr(R"("murel://page-ended")"));
  EXPECT_THAT(told, HasSubstr(R"("mapping")"));
  EXPECT_NE(hosted.host().find_window("main"), nullptr);
}

}  // namespace
}  // namespace murel::test
