// The host as the pages see it, over windows whose pages are only queues of messages.
#include <gmock/gmock.h>

#include "base/files.h"
#include "base/queue.h"
#include "host/backend.h"
#include "tests/host/frameless_window.h"
#include "tests/host/hosted.h"

namespace murel::test {
namespace {

using testing::StartsWith;

// What one window's page has been sent, and how it sends.
struct PageEnd {
  WindowCallbacks callbacks;
  Queue<std::string> received;
};

class PageWindows final : public WindowSystem {
 public:
  Result<std::unique_ptr<NativeWindow>> create(const WindowSpec& spec,
                                               WindowCallbacks callbacks) override {
    auto page = std::make_shared<PageEnd>();
    page->callbacks = std::move(callbacks);
    const std::lock_guard lock(mutex_);
    pages_[spec.label] = page;
    return std::make_unique<PageWindow>(page);
  }

  void run(const std::function<void()>& on_wake) override {
    while (const std::optional<std::function<void()>> job = jobs_.pop()) {
      (*job ? *job : on_wake)();
    }
  }
  void quit() override { jobs_.close(); }
  void wake() override { jobs_.push({}); }

  // As a real view does: on the window thread.
  void page_sends(const std::string& label, std::string message) {
    jobs_.push([this, label, message = std::move(message)] {
      page(label).callbacks.on_page_message(message);
    });
  }

  void page_is_lost(const std::string& label, std::string reason) {
    jobs_.push(
        [this, label, reason = std::move(reason)] { page(label).callbacks.on_view_lost(reason); });
  }

  PageEnd& page(const std::string& label) {
    const std::lock_guard lock(mutex_);
    return *pages_.at(label);
  }

 private:
  struct PageWindow final : FramelessWindow {
    explicit PageWindow(std::shared_ptr<PageEnd> end) : page(std::move(end)) {}

    void post_to_page(const std::string& message) override { page->received.push(message); }
    void ask_page(std::function<void()> on_answer) override { on_answer(); }

    const std::shared_ptr<PageEnd> page;
  };

  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<PageEnd>> pages_;
  Queue<std::function<void()>> jobs_;
};

class Pages {
 public:
  Pages() { must(hosted_.host().create_window({.label = "mapping"})); }

  Host& host() { return hosted_.host(); }
  void send(const std::string& label, const std::string& message) {
    windows_->page_sends(label, message);
  }
  std::string next(const std::string& label) {
    return windows_->page(label).received.pop(patience()).value_or("nothing");
  }
  bool has_nothing(const std::string& label) { return windows_->page(label).received.size() == 0; }

 private:
  // Set on the window thread before the host starts, so before `hosted_` is made.
  PageWindows* windows_ = nullptr;
  Hosted hosted_{[this] {
    auto windows = std::make_unique<PageWindows>();
    windows_ = windows.get();
    return windows;
  }};
};

TEST(PageMessages, EachReplyGoesToItsCallerWithTheCallsId) {
  Pages pages;
  pages.send("mapping", R"({"id":"m-1","cmd":"app_version","payload":{}})");
  pages.send("main", R"({"id":7,"cmd":"plugin:window|is_visible"})");
  EXPECT_EQ(pages.next("mapping"), R"({"id":"m-1","ok":"app_version"})");
  EXPECT_EQ(pages.next("main"), R"({"id":7,"ok":false})");

  pages.send("main", "not json");
  pages.send("main", R"({"id":8})");
  EXPECT_THAT(pages.next("main"), StartsWith(R"({"id":null,"error":"invalid request: )"));
  EXPECT_THAT(pages.next("main"), StartsWith(R"({"id":null,"error":"invalid request: )"));
  EXPECT_TRUE(pages.has_nothing("mapping"));
}

TEST(PageMessages, APageSpeaksOnlyForItsOwnWindow) {
  Pages pages;
  // The key is believed only from the channel of the program without pages.
  pages.send("mapping",
             R"({"id":1,"cmd":"plugin:opener|open_url","payload":{"url":"https://a.invalid"},)"
             R"("window":"main"})");
  EXPECT_EQ(pages.next("mapping"),
            R"({"id":1,"error":"plugin:opener|open_url not allowed on window mapping"})");
  pages.send("main", R"({"id":2,"cmd":"plugin:opener|open_url","payload":{"url":"file:///x"}})");
  EXPECT_EQ(pages.next("main"), R"({"id":2,"error":"not allowed to open url file:///x"})");
  pages.send("main", R"({"id":3,"cmd":"plugin:webview|print"})");
  EXPECT_EQ(pages.next("main"),
            R"({"id":3,"error":"plugin:webview|print not allowed on window main"})");
}

TEST(PageMessages, TheOpenerTakesOnlyPathsThatExist) {
  Pages pages;
  const std::string missing = path_text(std::filesystem::temp_directory_path() / "murel-none");
  for (const auto& [command, path] : {std::pair("open_path", std::string("relative/file")),
                                      std::pair("reveal_item_in_dir", missing)}) {
    pages.send("main", fmt::format(R"({{"id":1,"cmd":"plugin:opener|{}","payload":{{"path":{}}}}})",
                                   command, Json(path).dump()));
    EXPECT_EQ(pages.next("main"),
              fmt::format(R"({{"id":1,"error":{}}})",
                          Json("path not found: " + path_text(path_from_text(path))).dump()));
  }
}

TEST(PageMessages, EventsReachTheirWindowsOrAll) {
  Pages pages;
  pages.send("main",
             R"({"id":1,"cmd":"plugin:event|emit_to",)"
             R"("payload":{"target":"mapping","event":"murel://mapping-config","payload":[1]}})");
  EXPECT_EQ(pages.next("mapping"),
            R"({"event":"murel://mapping-config","window":"mapping","payload":[1]})");
  EXPECT_EQ(pages.next("main"), R"({"id":1,"ok":null})");

  pages.host().emit("murel://device", Json::object({{"a", 1}}));
  for (const char* const label : {"main", "mapping"}) {
    EXPECT_EQ(pages.next(label), R"({"event":"murel://device","window":null,"payload":{"a":1}})");
  }
  pages.host().emit_to("nowhere", "murel://device", Json());
  pages.host().emit_to("main", "murel://diag", Json());
  EXPECT_EQ(pages.next("main"), R"({"event":"murel://diag","window":"main","payload":null})");
  EXPECT_TRUE(pages.has_nothing("mapping"));
}

TEST(PageMessages, ALostPageEndsTheRunWithItsReasonAfterTheExitSteps) {
  struct Client final : HostClient {
    void on_ready() override { ready.push(true); }
    void on_window_destroyed(const std::string& /*label*/) override {}
    void on_page_unresponsive(const std::string& /*label*/) override {}
    void on_page_responsive(const std::string& /*label*/) override {}
    void on_exit() override { exited = true; }
    void on_command(Invocation invocation) override { invocation.reply(Json()); }
    Queue<bool> ready;
    std::atomic<bool> exited = false;
  } client;
  PageWindows* windows = nullptr;
  // Outlives the thread, as the test still holds its windows.
  std::unique_ptr<Host> host;
  std::optional<Result<int>> ran;
  Thread thread = Thread::start_essential("test-windows", [&] {
    auto made = std::make_unique<PageWindows>();
    windows = made.get();
    host = Host::create(app_config(), {std::move(made)});
    ran = host->run(client);
  });
  ASSERT_TRUE(client.ready.pop(patience()));

  windows->page_is_lost("main", "Murel's page stopped.");
  thread.join();
  EXPECT_EQ(error_of(ran.value()), "Murel's page stopped.");
  EXPECT_TRUE(client.exited);
}

}  // namespace
}  // namespace murel::test
