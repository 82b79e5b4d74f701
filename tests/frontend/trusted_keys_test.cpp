// The main window meets keys as the browser's own input gives them, which script cannot: only these
// press a focused button. Chromium takes them through its debugging protocol.
#include <gmock/gmock.h>
#include <unistd.h>

#include "tests/support/basics/basics.h"
#include "tests/support/basics/hand_web_socket.h"
#include "tests/support/basics/running_program.h"

namespace murel::test {
namespace {

// One page of a running Chromium, driven command by command.
class DevToolsPage {
 public:
  explicit DevToolsPage(HandWebSocket socket) : socket_(std::move(socket)) {}

  Json call(std::string_view method, Json params = Json::object()) {
    const int64_t id = ++last_id_;
    Json command = Json::object({{"id", id}, {"method", Json(method)}});
    command.set("params", std::move(params));
    socket_.send(HandWebSocket::Opcode::text, command.dump());
    std::optional<Json> reply;
    if (!eventually([&] {
          for (const HandWebSocket::Frame& frame : socket_.read_arrived()) {
            Json message = json(frame.payload);
            const Json* answered = message.find("id");
            if (answered != nullptr && answered->as_i64() == id) {
              reply = std::move(message);
            }
          }
          return reply.has_value();
        })) {
      throw std::runtime_error(fmt::format("Chromium did not answer {}", method));
    }
    if (const Json* error = reply->find("error")) {
      throw std::runtime_error(fmt::format("{} failed: {}", method, error->dump()));
    }
    return (*reply)["result"];
  }

  // What an expression in the desktop's page comes to, once its promise settles.
  Json evaluate(std::string_view expression) {
    const Json result = call("Runtime.evaluate", Json::object({{"expression", Json(expression)},
                                                               {"awaitPromise", true},
                                                               {"returnByValue", true}}));
    if (const Json* thrown = result.find("exceptionDetails")) {
      throw std::runtime_error(fmt::format("{} threw: {}", expression, thrown->dump()));
    }
    const Json* value = result["result"].find("value");
    return value != nullptr ? *value : Json();
  }

  // Space as the keyboard gives it: `repeat` for an auto-repeat.
  void key(std::string_view type, bool repeat = false) {
    call("Input.dispatchKeyEvent", Json::object({{"type", Json(type)},
                                                 {"key", " "},
                                                 {"code", "Space"},
                                                 {"text", type == "keyDown" ? " " : ""},
                                                 {"windowsVirtualKeyCode", 32},
                                                 {"nativeVirtualKeyCode", 32},
                                                 {"autoRepeat", repeat}}));
  }

 private:
  HandWebSocket socket_;
  int64_t last_id_ = 0;
};

// Headless Chromium on the desktop's "keys" scenario, listening for a debugger on a port of its
// own.
class KeysScene {
 public:
  KeysScene() {
    for (const char* file : {"desktop.html", "desktop.js", "window.html", "host.js", "bounds.js"}) {
      std::filesystem::copy_file(source_file(Path("tests/frontend/rendered") / file),
                                 folder_ / file);
    }
    for (const char* file : {"page.js", "page.css"}) {
      std::filesystem::copy_file(program_folder().parent_path() / "frontend" / file,
                                 folder_ / file);
    }
    ProcessOptions options{
        .program = "chromium",
        .arguments = {"--headless", "--disable-gpu",
                      "--user-data-dir=" + (folder_ / "profile").string(),
                      "--remote-debugging-port=0", "--window-size=1700,2000",
                      "file://" + (folder_ / "desktop.html").string() +
                          "?scenario=keys&language=en&availWidth=1366&availHeight=728"}};
    if (geteuid() == 0) {
      options.arguments.insert(options.arguments.begin() + 1, "--no-sandbox");
    }
    chromium_.emplace(options);
    // "DevTools listening on ws://127.0.0.1:PORT/devtools/browser/ID"
    const std::string opening = "ws://127.0.0.1:";
    std::string said;
    if (!eventually([&] {
          said = chromium_->errors();
          return said.find(opening) != std::string::npos &&
                 said.find('\n', said.find(opening)) != std::string::npos;
        })) {
      throw std::runtime_error("Chromium told no debugging port: " + said);
    }
    const size_t at = said.find(opening) + opening.size();
    const size_t slash = said.find('/', at);
    const Endpoint browser{.address = "127.0.0.1",
                           .port = static_cast<uint16_t>(std::stoi(said.substr(at, slash - at)))};
    DevToolsPage browser_page(HandWebSocket::connect(
        browser, std::string_view(said).substr(slash, said.find('\n', slash) - slash)));
    std::string target;
    const Json targets = browser_page.call("Target.getTargets");
    for (const Json& shown : targets["targetInfos"].elements()) {
      if (shown["type"].text() == "page") {
        target = shown["targetId"].text();
      }
    }
    page_.emplace(HandWebSocket::connect(browser, "/devtools/page/" + target));
    if (!eventually(
            [&] { return page_->evaluate("window.murelReady === true").as_bool() == true; })) {
      throw std::runtime_error("the main window did not come to play: " +
                               page_->evaluate("document.body.innerText").dump());
    }
  }

  DevToolsPage& page() { return *page_; }
  // How often the main window's button stopped play.
  int64_t stops() { return page_->evaluate("murelStops()").as_i64().value_or(-1); }

 private:
  TempFolder folder_;
  std::optional<RunningProgram> chromium_;
  std::optional<DevToolsPage> page_;
};

TEST(TrustedKeys, AKeyHeldInAnotherWindowPressesNoButtonAndOnePressedHereDoes) {
  KeysScene scene;
  DevToolsPage& page = scene.page();
  // Held in the play window, which lost the focus: the repeats and the release come here.
  page.key("keyDown", true);
  page.key("keyDown", true);
  page.key("keyUp");
  EXPECT_EQ(scene.stops(), 0);
  EXPECT_EQ(page.evaluate("report.join('; ')").text(), "");
  // Pressed, held and let go here.
  page.key("keyDown");
  page.key("keyDown", true);
  page.key("keyUp");
  EXPECT_TRUE(eventually([&] { return scene.stops() == 1; }));
}

}  // namespace
}  // namespace murel::test
