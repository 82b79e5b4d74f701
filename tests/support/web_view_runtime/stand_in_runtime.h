// The stand-in WebView2 runtime beside an installation's murel.exe, under Wine, and the page that
// a test plays in it:
//
//   StandInRuntime runtime(installation);
//   RunningProgram murel(installation.command("murel"));
//   runtime.post("main", R"({"id":"1","cmd":"app_version","payload":{}})");
//   EXPECT_EQ(runtime.await_reply("main", "1")["ok"], "0.10.2803");
#pragma once

#include "tests/support/headless/installation.h"
#include "tests/support/web_view_runtime/runtime_files.h"

namespace murel::test {

// Where the application's page is.
inline constexpr const char* kPageAddress = "http://murel.localhost/index.html";

class StandInRuntime {
 public:
  explicit StandInRuntime(const Installation& installation, const RuntimeAct& act = {});

  // What the window's page does, once it has loaded.
  void act(const PageAction& action) const;
  // As window.murelHost.post does, from the document at `origin`.
  void post(const std::string& window, const std::string& text,
            const std::string& origin = kPageAddress) const;

  // Waits for the program's message box, and presses OK; answers its text.
  std::string dismiss_message_box(Duration patience = kPatience) const;

  std::vector<RuntimeNote> notes() const;
  // The first note that matches; throws when none comes.
  RuntimeNote await(const std::function<bool(const RuntimeNote&)>& match,
                    Duration patience = kPatience) const;
  RuntimeNote await(const std::string& window, const std::string& event) const;

  // The messages that the host's scripts handed to that window's page, in order.
  std::vector<Json> delivered(const std::string& window) const;
  // Throws when none comes.
  Json await_reply(const std::string& window, const std::string& id) const;
  Json await_event(const std::string& window, const std::string& event) const;

 private:
  Path loader_;
};

}  // namespace murel::test
