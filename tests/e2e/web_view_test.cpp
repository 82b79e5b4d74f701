// The real murel.exe under Wine, with its windows' views on the stand-in WebView2 runtime, whose
// page the test plays.
#include <gmock/gmock.h>

#include <algorithm>

#include "base/text.h"
#include "tests/support/basics/running_program.h"
#include "tests/support/board/bridge_board.h"
#include "tests/support/engine_player/profiles.h"
#include "tests/support/web_view_runtime/stand_in_runtime.h"

namespace murel::test {
namespace {

using testing::Contains;
using testing::Field;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// As invoke() in the page's script writes it.
std::string request(const std::string& id, const std::string& command,
                    const Json& payload = Json::object()) {
  return Json::object({{"id", id}, {"cmd", command}, {"payload", payload}}).dump();
}

constexpr auto kInvalidState = static_cast<int32_t>(0x8007139F);  // ERROR_INVALID_STATE
constexpr auto kAccessDenied = static_cast<int32_t>(0x80070005);
constexpr auto kFileNotFound = static_cast<int32_t>(0x80070002);
constexpr const char* kNotInstalled =
    "Murel needs the Microsoft Edge WebView2 Runtime, which is not installed.";

class WebView : public testing::Test {
 protected:
  void SetUp() override {
    if (!under_wine()) {
      GTEST_SKIP()
          << "murel.exe and the stand-in runtime run under Wine: see the preset windows-e2e";
    }
  }

  void TearDown() override {
    if (HasFailure() && murel) {
      std::cout << (murel->has_ended() ? "the program ended; " : "the program still runs; ")
                << "standard output:\n"
                << murel->output() << "standard error:\n"
                << murel->errors() << "the daily log:\n"
                << installation.log_file_text() << "the runtime saw:\n"
                << to_json(runtime->notes()).dump() << '\n';
    }
  }

  void start(const RuntimeAct& act = {}) {
    runtime.emplace(installation, act);
    murel.emplace(installation.command("murel"));
  }

  // As the page's script does when it starts.
  void load_main() {
    runtime->await("main", "loaded");
    runtime->post("main", request("show", "plugin:window|show"));
    runtime->await("main", "shown");
  }

  void open_play_window() {
    runtime->post("main", request("open", "mapping_window_open",
                                  json(R"({"args":{"width":640,"height":400}})")));
    runtime->await("mapping", "loaded");
    runtime->post("mapping", request("show", "plugin:window|show"));
    runtime->await("mapping", "shown");
  }

  void start_session(const BridgeBoard& board) const {
    const Json session =
        Json::object({{"deviceSelector", "bridge"},
                      {"devices", Json::array({"keyboard", "mouse", "touch"})},
                      {"transport", Json::object({{"kind", "serial"}, {"port", board.port()}})}});
    runtime->post("main",
                  request("session", "hid_session_start", Json::object({{"args", session}})));
    ASSERT_TRUE(runtime->await_reply("main", "session").find("ok")) << murel->errors();
  }

  // The main page shown, a session with the board, and the play window open over it.
  void play_with(const BridgeBoard& board) {
    start();
    load_main();
    start_session(board);
    open_play_window();
  }

  void press_a_finger(const BridgeBoard& board, const std::string& window) const {
    const Json touch = Json::object({{"report", to_json(BoardTouch{true, 0, 5, 6, 1}.report())}});
    runtime->post(window, request("touch", "hid_send_touch", touch));
    ASSERT_TRUE(runtime->await_reply(window, "touch").find("ok"));
    ASSERT_TRUE(eventually([&] { return !board.fingers_down().empty(); }));
  }

  int64_t count_of(const std::string& event) const {
    return std::ranges::count(runtime->notes(), event, &RuntimeNote::event);
  }

  bool has_note(const std::string& window, const std::string& event) const {
    return std::ranges::any_of(runtime->notes(), [&](const RuntimeNote& note) {
      return note.window == window && note.event == event;
    });
  }

  std::vector<std::string> reply_ids(const std::string& window) const {
    std::vector<std::string> ids;
    for (const Json& message : runtime->delivered(window)) {
      if (const std::string* id = message["id"].as_string()) {
        ids.push_back(*id);
      }
    }
    return ids;
  }

  // The reason that start-up failures give, in the box that they show; the player presses OK.
  // Answers the exit code.
  int expect_failure(const std::string& reason, Duration patience = kPatience) {
    EXPECT_THAT(runtime->dismiss_message_box(patience), HasSubstr(reason));
    EXPECT_THAT(murel->errors(), HasSubstr("the application failed to run: " + reason));
    return murel->wait();
  }

  Installation installation;
  std::optional<StandInRuntime> runtime;
  std::optional<RunningProgram> murel;
};

TEST_F(WebView, ServesThePageWithItsPolicyAndAnswersEachPageAlone) {
  start();
  load_main();
  const std::vector<RuntimeNote> notes = runtime->notes();
  EXPECT_THAT(notes, Not(Contains(Field(&RuntimeNote::event, "unanswered"))));
  size_t served = 0;
  for (const RuntimeNote& note : notes) {
    if (note.event == "served") {
      ++served;
      EXPECT_EQ(note.status, 200) << note.uri;
      EXPECT_THAT(note.headers, HasSubstr("Content-Security-Policy: default-src 'none'; "
                                          "script-src 'self'"));
    }
  }
  // The document, its script and its style.
  EXPECT_GE(served, 3U);

  open_play_window();
  runtime->post("main", request("m1", "app_version"));
  runtime->post("mapping", request("p1", "app_version"));
  EXPECT_EQ(runtime->await_reply("main", "m1")["ok"], "0.10.2803");
  EXPECT_EQ(runtime->await_reply("mapping", "p1")["ok"], "0.10.2803");
  EXPECT_THAT(reply_ids("main"), Not(Contains("p1")));
  EXPECT_THAT(reply_ids("mapping"), Not(Contains("m1")));

  // From one page to the other's.
  runtime->post("main",
                request("emit", "plugin:event|emit_to",
                        json(R"({"target":"mapping","event":"murel://probe","payload":7})")));
  EXPECT_EQ(runtime->await_event("mapping", "murel://probe")["payload"], 7);
  runtime->await_reply("main", "emit");
  for (const Json& message : runtime->delivered("main")) {
    EXPECT_NE(message["event"], Json("murel://probe"));
  }
}

TEST_F(WebView, KeepsThePageToItsOwnOrigin) {
  start();
  load_main();
  for (const char* origin : {"http://murel.localhost.example.com/index.html",
                             "https://murel.localhost/index.html", "http://example.com/"}) {
    runtime->post("main", request(origin, "app_version"), origin);
  }
  runtime->post("main", request("own", "app_version"));
  runtime->await_reply("main", "own");
  EXPECT_EQ(reply_ids("main"), (std::vector<std::string>{"show", "own"}));

  runtime->act({.window = "main", .action = "navigate", .uri = "https://example.com/"});
  runtime->act({.window = "main", .action = "open", .uri = "https://example.com/"});
  EXPECT_EQ(runtime->await("main", "cancelled").uri, "https://example.com/");
  EXPECT_EQ(runtime->await("main", "new-window").text, "handled");
  for (const RuntimeNote& note : runtime->notes()) {
    EXPECT_FALSE(note.uri == "https://example.com/" && note.event != "cancelled" &&
                 note.event != "new-window")
        << note.event;
  }
}

TEST_F(WebView, ClosingThePlayWindowLiftsEveryFinger) {
  BridgeBoard board;
  play_with(board);
  press_a_finger(board, "mapping");

  runtime->act({.window = "mapping", .action = "close"});
  EXPECT_TRUE(eventually([&] { return board.fingers_down().empty(); }));
  EXPECT_EQ(runtime->await_event("main", "murel://mapping-window")["payload"]["event"],
            "destroyed");
  EXPECT_FALSE(murel->has_ended());
}

// What each fault of the runtime tells the player, who then closes the box.
struct Fault {
  const char* name;
  RuntimeAct act;
  const char* reason;
  // How often a view was made, or failed to be.
  int controllers = 0;
  // How long the program waits for each answer of the runtime; 0 for its own bound.
  int wait_ms = 0;
};

std::ostream& operator<<(std::ostream& stream, const Fault& fault) { return stream << fault.name; }

class RuntimeFault : public WebView, public testing::WithParamInterface<Fault> {};

TEST_P(RuntimeFault, IsShownToThePlayerAndEndsTheProgramWithAnError) {
  if (GetParam().wait_ms != 0) {
    installation.set_env("MUREL_WEBVIEW2_WAIT_MS", std::to_string(GetParam().wait_ms));
  }
  start(GetParam().act);
  EXPECT_EQ(expect_failure(GetParam().reason, 60s), 1);
  // Nothing went out to the network, where whatever listens would be taken for the page.
  EXPECT_EQ(count_of("navigated"), 0);
  EXPECT_EQ(count_of("unanswered"), 0);
  EXPECT_EQ(count_of("controller"), GetParam().controllers);
}

INSTANTIATE_TEST_SUITE_P(
    WebView, RuntimeFault,
    testing::Values(
        Fault{"NoVersion", {.version = std::nullopt}, kNotInstalled},
        Fault{"NoRuntimeFiles", {.version_error = kFileNotFound}, kNotInstalled},
        Fault{"VersionUnreadable",
              {.version_error = kAccessDenied},
              "The WebView2 Runtime's version could not be read: "},
        Fault{"NeverReady",
              {.never_ready = true},
              "The WebView2 Runtime did not start within 30 seconds."},
        Fault{"NoViewAfterTwoTries",
              {.controller_failures = 2},
              "Murel could not show its window: the WebView2 Runtime made no view",
              2},
        Fault{"NoViewInThisState",
              {.controller_failures = 1, .controller_error = kInvalidState},
              "Murel could not show its window: the WebView2 Runtime made no view",
              1},
        Fault{"NoViewInTime",
              {.controller_never_made = true},
              "Murel could not show its window: the WebView2 Runtime made no view within 5 "
              "seconds.",
              0,
              5000},
        Fault{"NoBridge", {.script_error = kAccessDenied}, "Murel could not prepare its page: ", 1},
        Fault{"NoBridgeInTime",
              {.script_answer = "never"},
              "Murel could not prepare its page: the WebView2 Runtime did not answer within 5 "
              "seconds.",
              1,
              5000},
        Fault{"NoRequestFilter",
              {.filter_error = kAccessDenied},
              "Murel could not prepare its page: ",
              1},
        Fault{"NoRequestHandler",
              {.request_handler_error = kAccessDenied},
              "Murel could not prepare its page: ",
              1}),
    [](const testing::TestParamInfo<Fault>& test) { return std::string(test.param.name); });

// The runtime may finish what was pending while the view is closed.
TEST_F(WebView, ACompletionDuringTheCloseFindsTheViewGone) {
  start({.script_answer = "on close"});
  runtime->await([](const RuntimeNote& note) { return note.event == "controller"; });
  runtime->act({.window = "main", .action = "close"});
  runtime->await("main", "closed");
  EXPECT_EQ(murel->wait(), 0);
  EXPECT_EQ(count_of("used-after-close"), 0);
}

TEST_F(WebView, AViewThatFailsOnceIsMadeAgainFromANewEnvironment) {
  start({.controller_failures = 1});
  load_main();
  const std::vector<RuntimeNote> notes = runtime->notes();
  EXPECT_EQ(std::ranges::count(notes, std::string("environment"), &RuntimeNote::event), 2);
}

class PageProcessEnd : public WebView, public testing::WithParamInterface<int> {};

TEST_P(PageProcessEnd, EndsTheProgramWithAWordAndLiftsEveryFinger) {
  BridgeBoard board;
  start();
  load_main();
  start_session(board);
  press_a_finger(board, "main");

  runtime->act({.window = "main", .action = "crash", .kind = GetParam()});
  EXPECT_EQ(expect_failure("Murel's page stopped: "), 1);
  EXPECT_THAT(board.fingers_down(), IsEmpty());
}

// The browser's process, and the page's.
INSTANTIATE_TEST_SUITE_P(WebView, PageProcessEnd, testing::Values(0, 1));

// Only the main window's page can tell the player why the play window went; the program stays.
TEST_F(WebView, APlayPageWhoseProcessEndsLiftsEveryFingerAndTellsTheMainPageWhichWentAway) {
  BridgeBoard board;
  play_with(board);
  press_a_finger(board, "mapping");

  runtime->act({.window = "mapping", .action = "crash", .kind = 1});
  EXPECT_EQ(runtime->await_event("main", "murel://page-ended")["payload"], "mapping");
  EXPECT_TRUE(eventually([&] { return board.fingers_down().empty(); }));
  runtime->await_event("main", "murel://mapping-window");
  EXPECT_FALSE(murel->has_ended());

  runtime->post("main", request("again", "mapping_window_open",
                                json(R"({"args":{"width":640,"height":400}})")));
  EXPECT_TRUE(runtime->await_reply("main", "again").find("ok"));
  EXPECT_TRUE(eventually([&] {
    return std::ranges::count_if(runtime->notes(), [](const RuntimeNote& note) {
             return note.window == "mapping" && note.event == "loaded";
           }) == 2;
  }));
}

// As the page does when its window loses the focus, which a hung page cannot. The page hears of it
// once it answers again, as it would have heard of the lost focus.
TEST_F(WebView, AHungPlayPageLetsGoOfEveryKeyAndOfTheMouseAndHearsOfItOnceItAnswers) {
  BridgeBoard board;
  play_with(board);
  const Json profile =
      profile_of("{'mappingType':'Tap','shortcut':['KEYCODE_W'],'position':[50,25]}");
  const Json capture = json(R"({"args":{"mode":"state1","clip":[0,0,640,400],"flushHz":1000}})");
  const Json key = json(R"({"keyName":"KEYCODE_W","source":"keyboard","down":true})");
  for (const auto& [id, command, payload] :
       {std::tuple{"e1", "runtime_engine_start", Json::object()},
        {"e2", "runtime_engine_load", Json::object({{"payload", profile}})},
        {"e3", "mapping_native_capture_start", capture},
        {"e4", "runtime_engine_key", key}}) {
    runtime->post("mapping", request(id, command, payload));
    ASSERT_TRUE(runtime->await_reply("mapping", id).find("ok")) << command;
  }
  ASSERT_TRUE(eventually([&] { return board.fingers_down().size() == 1; }));

  // The runtime says so every few seconds while the page hangs.
  constexpr int kUnresponsive = 2;
  runtime->act({.window = "mapping", .action = "crash", .kind = kUnresponsive});
  runtime->act({.window = "mapping", .action = "crash", .kind = kUnresponsive});
  EXPECT_TRUE(eventually([&] { return board.fingers_down().empty(); }));
  runtime->post("main", request("status", "mapping_native_capture_status"));
  const Json status = runtime->await_reply("main", "status")["ok"];
  EXPECT_EQ(status["active"], false);
  EXPECT_EQ(status["lastForceRelease"], "page-unresponsive");
  EXPECT_FALSE(murel->has_ended());

  runtime->act({.window = "mapping", .action = "answer"});
  EXPECT_EQ(runtime->await_event("mapping", "murel://input-released")["payload"],
            "page-unresponsive");
}

// The runtime tells of a hang only once input goes unanswered, and with the mouse captured the page
// gets none.
TEST_F(WebView, APlayPageThatHangsWhileItHoldsTheMouseLetsGoOfItThoughTheRuntimeSaysNothing) {
  start();
  load_main();
  open_play_window();
  const Json capture = json(R"({"args":{"mode":"state1","clip":[0,0,640,400],"flushHz":1000}})");
  runtime->post("mapping", request("capture", "mapping_native_capture_start", capture));
  ASSERT_TRUE(runtime->await_reply("mapping", "capture").find("ok"));

  const Instant hung = steady_now();
  runtime->act({.window = "mapping", .action = "hang"});
  ASSERT_TRUE(eventually([&] { return contains(murel->errors(), "force-released"); }));
  std::cout << "let go " << whole_millis(steady_now() - hung) << " ms after the hang\n";
  runtime->post("main", request("status", "mapping_native_capture_status"));
  const Json status = runtime->await_reply("main", "status")["ok"];
  EXPECT_EQ(status["active"], false);
  EXPECT_EQ(status["lastForceRelease"], "page-unresponsive");
  EXPECT_TRUE(status["clipExpected"].is_null());

  runtime->act({.window = "mapping", .action = "answer"});
  EXPECT_EQ(runtime->await_event("mapping", "murel://input-released")["payload"],
            "page-unresponsive");
  EXPECT_FALSE(murel->has_ended());
}

TEST_F(WebView, F8FreesTheMouseOfAHungPlayPageAtOnce) {
  // Longer than the test waits: only F8 can find the hang.
  installation.set_env("MUREL_HUNG_PAGE_MS", "3600000");
  start();
  load_main();
  open_play_window();
  const Json capture = json(R"({"args":{"mode":"state1","clip":[0,0,640,400],"flushHz":1000}})");
  runtime->post("mapping", request("focus", "plugin:window|set_focus"));
  runtime->post("mapping", request("capture", "mapping_native_capture_start", capture));
  ASSERT_TRUE(runtime->await_reply("mapping", "capture").find("ok"));

  runtime->act({.window = "mapping", .action = "hang"});
  // The runtime takes up the hang from its message loop, where the key's input may come first: a
  // page that is yet to hang answers the key in time and is rightly left the mouse.
  runtime->await("mapping", "hung");
  // As the player presses it, into the play window, which is centred on the screen. Without a
  // window manager, the keys go to the window under the pointer, if Wine does not give the focus
  // to one of its own.
  RunningProgram pointed({.program = "xdotool",
                          .arguments = {"mousemove", "800", "500", "getmouselocation", "--shell"}});
  pointed.wait();
  const std::string output = pointed.output();
  const size_t window = output.find("WINDOW=");
  ASSERT_NE(window, std::string::npos) << output;
  const std::string id(trim(std::string_view(output).substr(window + 7)));
  RunningProgram({.program = "xdotool", .arguments = {"windowfocus", "--sync", id, "key", "F8"}})
      .wait();
  ASSERT_TRUE(eventually([&] { return contains(murel->errors(), "force-released"); }));
  EXPECT_THAT(murel->errors(), HasSubstr("the page of window mapping left a script unanswered"));
  runtime->act({.window = "mapping", .action = "answer"});
  EXPECT_EQ(runtime->await_event("mapping", "murel://input-released")["payload"],
            "page-unresponsive");
}

TEST_F(WebView, AHungMouseTestFreesTheMouseAndHearsOfItOnceItAnswers) {
  start();
  load_main();
  runtime->post("main", request("open", "native_probe_window_open"));
  runtime->await("native-probe", "loaded");
  const Json args = json(R"({"args":{"mode":"state1","clip":[10,10,200,100],"flushHz":250}})");
  runtime->post("native-probe", request("start", "native_probe_start", args));
  const Json running = runtime->await_reply("native-probe", "start")["ok"];
  ASSERT_EQ(running["active"], true);
  ASSERT_FALSE(running["clipExpected"].is_null());

  runtime->act({.window = "native-probe", .action = "crash", .kind = 2});
  ASSERT_TRUE(eventually([&] { return contains(murel->errors(), "probe force-released"); }));
  runtime->post("main", request("stats", "native_probe_stats"));
  const Json freed = runtime->await_reply("main", "stats")["ok"];
  EXPECT_EQ(freed["active"], false);
  EXPECT_TRUE(freed["clipExpected"].is_null());
  EXPECT_NE(freed["clipActual"], running["clipActual"]);

  runtime->act({.window = "native-probe", .action = "answer"});
  runtime->await_event("native-probe", "murel://input-released");
  // What the page then does, as on losing the focus: the run's threads are joined.
  runtime->post("native-probe", request("stop", "native_probe_stop"));
  EXPECT_EQ(runtime->await_reply("native-probe", "stop")["ok"]["active"], false);
  EXPECT_FALSE(murel->has_ended());
}

TEST_F(WebView, AQuitWhileTheRuntimeStartsIsKept) {
  start({.quit_while_starting = true});
  EXPECT_EQ(murel->wait(), 0);
  EXPECT_TRUE(has_note("", "environment"));
  EXPECT_THAT(murel->errors(), HasSubstr("exit: every thread has ended"));
}

struct Unanswerable {
  const char* name;
  RuntimeAct act;
  int status;
};

std::ostream& operator<<(std::ostream& stream, const Unanswerable& request) {
  return stream << request.name;
}

class UnanswerableRequest : public WebView, public testing::WithParamInterface<Unanswerable> {};

// Unanswered, it would go out to the network, where the page's host name is this machine.
TEST_P(UnanswerableRequest, GetsAnErrorStatusAndStaysOffTheNetwork) {
  start(GetParam().act);
  const RuntimeNote served = runtime->await("main", "served");
  EXPECT_EQ(served.uri, kPageAddress);
  EXPECT_EQ(served.status, GetParam().status);
  EXPECT_FALSE(has_note("main", "unanswered"));
  EXPECT_FALSE(has_note("main", "loaded"));

  runtime->act({.window = "main", .action = "close"});
  EXPECT_EQ(murel->wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    WebView, UnanswerableRequest,
    testing::Values(Unanswerable{"Unreadable", {.requests_unreadable = true}, 400},
                    Unanswerable{"NoBody", {.bodies_fail = true}, 500}),
    [](const testing::TestParamInfo<Unanswerable>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace murel::test
