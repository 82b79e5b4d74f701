// The built page, drawn by headless Chromium beside a stand-in for the host (rendered/): the main
// window opens the play window where it asks, and both are measured in each of their states.
#include <gmock/gmock.h>
#include <unistd.h>

#include <cctype>

#include "tests/support/basics/basics.h"
#include "tests/support/basics/running_program.h"

namespace murel::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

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

std::string percent_encoded(std::string_view text) {
  std::string encoded;
  for (const char letter : text) {
    const auto byte = static_cast<unsigned char>(letter);
    encoded += std::isalnum(byte) != 0 ? std::string(1, letter) : fmt::format("%{:02X}", byte);
  }
  return encoded;
}

// The lines that the desktop wrote, for the scenario in the query.
std::vector<std::string> report_of(const std::string& query) {
  const TempFolder folder;
  for (const char* file : {"desktop.html", "desktop.js", "window.html", "host.js", "bounds.js"}) {
    std::filesystem::copy_file(source_file(Path("tests/frontend/rendered") / file), folder / file);
  }
  for (const char* file : {"page.js", "page.css"}) {
    std::filesystem::copy_file(program_folder().parent_path() / "frontend" / file, folder / file);
  }
  // Virtual time runs only while the page waits for a timer, so a busy machine cannot cut it short.
  ProcessOptions options{
      .program = "chromium",
      .arguments = {"--headless", "--disable-gpu",
                    "--user-data-dir=" + (folder / "profile").string(),
                    "--virtual-time-budget=10000", "--window-size=1700,2000", "--dump-dom",
                    "file://" + (folder / "desktop.html").string() + "?" + query}};
  // Chromium refuses to start as root with its sandbox; anyone else keeps it.
  if (geteuid() == 0) {
    options.arguments.insert(options.arguments.begin() + 1, "--no-sandbox");
  }
  std::optional<RunningProgram> running;
  try {
    running.emplace(options);
  } catch (const std::exception& error) {
    throw std::runtime_error(
        std::string("these tests need Debian's chromium, from the test packages: ") + error.what());
  }
  RunningProgram& chromium = *running;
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
  const size_t first = start + opening.size();
  const Json report = json(unescaped(std::string_view(dom).substr(first, end - first)));
  std::vector<std::string> lines;
  for (const Json& line : report.elements()) {
    lines.emplace_back(line.text());
  }
  return lines;
}

struct Scene {
  std::string orientation;
  std::string language;
  // A profile that the player opens as a file, from the source tree; none keeps the built-in one.
  std::string profile_file{};
  // The desktop's room, which the page sizes the play window by.
  int available_width = 1366;
  int available_height = 728;
  int main_width = 1280;
  int main_height = 820;
};

std::ostream& operator<<(std::ostream& out, const Scene& scene) {
  return out << fmt::format("{} in {} on {} x {}{}", scene.orientation, scene.language,
                            scene.available_width, scene.available_height,
                            scene.profile_file.empty() ? "" : ", with " + scene.profile_file);
}

class RenderedPage : public testing::TestWithParam<Scene> {};

TEST_P(RenderedPage, ShowsEveryWindowsHeaderAndTheMarksWhole) {
  const Scene& scene = GetParam();
  const std::string file =
      scene.profile_file.empty()
          ? ""
          : "&profileFile=" + percent_encoded(must(read_file(source_file(scene.profile_file))));
  EXPECT_THAT(
      report_of(fmt::format("orientation={}&language={}&availWidth={}&availHeight={}"
                            "&mainWidth={}&mainHeight={}{}",
                            scene.orientation, scene.language, scene.available_width,
                            scene.available_height, scene.main_width, scene.main_height, file)),
      IsEmpty());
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
      // The example has names for its mappings only when it is built in.
      scenes.push_back({.orientation = orientation,
                        .language = language,
                        .profile_file = "resources/example-profile.json"});
    }
    // Keys and captions close together and against the screen's edges.
    for (const char* orientation : {"landscapeLeft", "portrait"}) {
      scenes.push_back({.orientation = orientation,
                        .language = language,
                        .profile_file = "tests/frontend/rendered/crowded-profile.json"});
    }
    // The main window as small as it can be made.
    scenes.push_back(
        {.orientation = "portrait", .language = language, .main_width = 1200, .main_height = 680});
  }
  return scenes;
}

INSTANTIATE_TEST_SUITE_P(, RenderedPage, testing::ValuesIn(scenes()), [](const auto& scene) {
  const Scene& shown = scene.param;
  // Only letters, digits and underscores may name a test.
  std::string profile = Path(shown.profile_file).stem().string();
  std::erase(profile, '-');
  return fmt::format("{}_{}_{}x{}_main{}x{}{}{}", shown.orientation,
                     shown.language == "en" ? "English" : "Chinese", shown.available_width,
                     shown.available_height, shown.main_width, shown.main_height,
                     profile.empty() ? "" : "_", profile);
});

// What the player meets who plays on the bridge board's port, when the board answers so.
std::vector<std::string> playing_on_a_bridge_that_answers(std::string_view probe,
                                                          std::string_view extra = "",
                                                          std::string_view scenario = "bridge") {
  return report_of(fmt::format("scenario={}&language=en&availWidth=1366&availHeight=728&probe={}{}",
                               scenario, percent_encoded(probe), extra));
}

// What the board answers to esp32_probe: a board that tells nothing, with `fields` on top.
std::string probe_of(std::string_view status, std::string_view fields) {
  Json probe = json(
      R"({"fwProto":null,"desktopOutdated":false,"boardId":null,"fwName":null,"fwVersion":null,)"
      R"("supportsAppLink":false})");
  probe.set("status", status);
  const Json given = json(fmt::format("{{{}}}", fields));
  for (const auto& [key, value] : given.members()) {
    probe.set(key, value);
  }
  return probe.dump();
}

TEST(PlayOnABridge, AsksTheBoardFirstAndOffersTheScreenWhenItCannotServe) {
  // Firmware that is too old could be updated, if this installation carried any.
  const std::string too_old = "asked esp32_probe, firmware_available";
  const std::string on_screen = "it offers Play on screen alone";
  const struct {
    std::string probe;
    std::string asked;
    std::string said;
    std::string extra;
  } refusals[] = {
      {probe_of("no_handshake", ""), "asked esp32_probe", "bridge_no_answer: COM5"},
      // Firmware from before the handshake, which says who it is.
      {probe_of("no_handshake", R"("boardId":"A1B2C3D4E5F6")"), too_old,
       "bridge_firmware_too_old: COM5, protocol null"},
      {probe_of("no_handshake", R"("fwVersion":"0.9.2")"), too_old,
       "bridge_firmware_too_old: COM5, protocol null"},
      {probe_of("no_handshake", R"("fwName":{"mfr":"Ravlo","prod":"Murel"})"), too_old,
       "bridge_firmware_too_old: COM5, protocol null"},
      {probe_of("proto_mismatch", R"("fwProto":0)"), too_old,
       "bridge_firmware_too_old: COM5, protocol 0"},
      // Answers, but is not connected to the phone.
      {probe_of("hid_not_ready", R"("fwProto":4,"supportsAppLink":true)"), "asked esp32_probe",
       "bridge_hid_not_ready: COM5"},
      {probe_of("hid_not_ready", R"("fwProto":2)"), "asked esp32_probe",
       "bridge_hid_not_ready: COM5"},
      // Newer than this Murel.
      {probe_of("ready", R"("fwProto":5,"desktopOutdated":true,"supportsAppLink":true)"),
       "asked esp32_probe", "bridge_desktop_outdated: COM5"},
      {"null", "asked esp32_probe", "serial_open_failed"},
      {"null", "asked esp32_probe", "port_not_permitted: COM5",
       "&probeError=serial_open_failed%3A%20permission_denied"},
      // A port that this PC does not have, typed in.
      {"null", "asked esp32_probe", "port_not_found: COM9", "&typedPort=COM9"},
  };
  for (const auto& refusal : refusals) {
    EXPECT_THAT(playing_on_a_bridge_that_answers(refusal.probe, refusal.extra),
                ElementsAre(refusal.asked, "the main window says " + refusal.said, on_screen,
                            "the play window plays on screen alone"))
        << refusal.probe << refusal.extra;
  }
}

TEST(PlayOnABridge, PlaysOnABoardThatCanServeAndSaysWhatItLacks) {
  EXPECT_THAT(
      playing_on_a_bridge_that_answers(probe_of("ready", R"("fwProto":4,"supportsAppLink":true)")),
      ElementsAre("asked esp32_probe, hid_session_start", "the play window plays to a phone"));
  // The touches need no app link, but the player hears that the phone link through the board does.
  for (const int protocol : {1, 2}) {
    const std::string probe = probe_of("ready", fmt::format(R"("fwProto":{})", protocol));
    const std::string said =
        fmt::format("the main window says bridge_app_link_too_old: COM5, protocol {}", protocol);
    EXPECT_THAT(playing_on_a_bridge_that_answers(probe),
                ElementsAre("asked esp32_probe, hid_session_start, firmware_available", said,
                            "the play window plays to a phone"))
        << probe;
    EXPECT_THAT(playing_on_a_bridge_that_answers(probe, "&firmware=writes"),
                ElementsAre("asked esp32_probe, hid_session_start, firmware_available", said,
                            "it offers Update the firmware", "the play window plays to a phone"))
        << probe;
  }
}

TEST(PlayOnABridge, UpdatesFirmwareThatIsTooOldWhenThePlayerAsks) {
  const std::string before[] = {"asked esp32_probe, firmware_available",
                                "the main window says bridge_firmware_too_old: COM5, protocol 0",
                                "it offers Update the firmware, Play on screen alone",
                                "asked esp32_probe, firmware_available, firmware_flash"};
  const std::string refused = probe_of("proto_mismatch", R"("fwProto":0)");
  EXPECT_THAT(playing_on_a_bridge_that_answers(refused, "&firmware=writes"),
              ElementsAre(before[0], before[1], before[2], before[3],
                          "after the update the main window says The bridge board's firmware is "
                          "up to date. Press Play."));
  // Of that board, and of no other choice.
  EXPECT_THAT(
      playing_on_a_bridge_that_answers(refused, "&firmware=writes&thenChoose=%23phone-none"),
      testing::Contains("after a click on #phone-none it says nothing"));
  EXPECT_THAT(playing_on_a_bridge_that_answers(refused, "&firmware=fails"),
              ElementsAre(before[0], before[1], before[2], before[3],
                          "after the update the main window says firmware_flash_failed"));

  // While it plays, on firmware that only the phone link finds too old: the play window closes
  // first, since the flash ends the session.
  const std::string playing = probe_of("ready", R"("fwProto":2)");
  EXPECT_THAT(
      playing_on_a_bridge_that_answers(playing, "&firmware=writes&update=1"),
      ElementsAre("asked esp32_probe, hid_session_start, firmware_available",
                  "the main window says bridge_app_link_too_old: COM5, protocol 2",
                  "it offers Update the firmware",
                  "asked esp32_probe, hid_session_start, firmware_available, mapping_window_close, "
                  "firmware_flash",
                  "after the update the main window says The bridge board's firmware is up to "
                  "date. Press Play."));
}

TEST(PlayOnABridge, TheNoticeFollowsTheLanguage) {
  EXPECT_THAT(playing_on_a_bridge_that_answers(probe_of("proto_mismatch", R"("fwProto":0)"),
                                               "&firmware=writes&switchLanguage=zh-CN"),
              ElementsAre("asked esp32_probe, firmware_available",
                          "the main window says bridge_firmware_too_old: COM5, protocol 0",
                          "it offers Update the firmware, Play on screen alone",
                          "in zh-CN it says 桥接板的固件对此版本的 Murel "
                          "来说过旧。请更新桥接板的固件后再开始游戏。",
                          "and offers 更新固件, 仅在屏幕上玩"));
}

// What the play window says while the player plays on screen alone (way "none"), to a phone on USB
// or to the bridge board, as the scenario in `extra` goes on.
std::vector<std::string> playing(std::string_view way, std::string_view extra) {
  const std::string phone = R"([{"platformId":"bus-001","name":"Pixel 7","state":"ready"}])";
  return report_of(
      fmt::format("scenario=playing&language=en&availWidth=1366&availHeight=728&way={}&phones={}{}",
                  way, percent_encoded(phone), extra));
}

// The app link came with protocol 3.
std::string a_board(int protocol) {
  return "&probe=" +
         percent_encoded(probe_of("ready", fmt::format(R"("fwProto":{},"supportsAppLink":{})",
                                                       protocol, protocol >= 3)));
}

TEST(PlayWindow, OffersNoPlayOnceTheSessionWentAndSaysWhichWent) {
  const struct {
    std::string way;
    std::string code;
    std::string said;
  } losses[] = {
      {"board", "runtime_device_lost",
       "The bridge board went away. Plug it in again, close the play window and play again."},
      // As Windows says that the board was pulled out.
      {"board", "hid_send_failed",
       "Touches no longer reach the bridge board. Check that it is plugged in, close the play "
       "window and play again."},
      {"phone", "runtime_device_lost",
       "The phone went away. Connect it, close the play window and play again."},
      {"phone", "hid_send_failed",
       "Touches no longer reach the phone. Check the cable, close the play window and play "
       "again."},
  };
  for (const auto& loss : losses) {
    EXPECT_THAT(
        playing(loss.way, a_board(4) + "&lose=" + loss.code),
        ElementsAre("playing, the play window says nothing",
                    "once the session went, the play window says Play has stopped | " + loss.said,
                    "a click and F8 resume nothing", "the main window says " + loss.said,
                    "its button says Close the play window",
                    "once the play window went it shows 0 notices", "its button says Play"))
        << loss.way << " " << loss.code;
  }
}

TEST(PlayWindow, APageThatEndsIsToldInTheMainWindowWherePlayStartsAgain) {
  EXPECT_THAT(playing("none", "&pageEnds=1"),
              ElementsAre("playing, the play window says nothing",
                          "once its page ended the main window says The play window closed: its "
                          "page stopped unexpectedly. Every touch was let go. Press Play to play "
                          "again.",
                          "its button says Play"));
  EXPECT_THAT(playing("none", "&switchLanguage=zh-CN&pageEnds=1"),
              testing::IsSupersetOf({"once its page ended the main window says "
                                     "游戏窗口的页面意外停止，窗口已关闭，所有触控均已松开。按“开始"
                                     "游戏”即可重新开始。",
                                     "its button says 开始游戏"}));
}

// An upright phone's window, at the phone's aspect, is too narrow for the header: the window is
// made as wide as the header needs.
TEST(PlayWindow, AnUprightPhonesWindowShowsItsHeaderWhole) {
  const struct {
    std::string language;
    std::string says;
  } languages[] = {
      {"en", "its header says Example: shooter · No phoneCursorF8frees the mouse"},
      {"zh-CN", "its header says 示例：射击游戏 · 不连接手机光标F8释放鼠标"},
  };
  for (const auto& [language, says] : languages) {
    EXPECT_THAT(report_of(fmt::format("scenario=playing&language={}&availWidth=1366&availHeight=728"
                                      "&way=none&orientation=portrait&header=1",
                                      language)),
                ElementsAre(testing::StartsWith("playing,"), says, "its title is whole"))
        << language;
  }
}

TEST(PlayWindow, LightsAimingOnlyWhileTheMouseAims) {
  EXPECT_THAT(
      playing("none", "&aim=1"),
      ElementsAre("playing, the play window says nothing", "aiming, its header lights Aiming",
                  "after F8 it lights nothing", "playing again it lights Aiming"));
}

// Linux's web view keeps memory for each animation frame that a page asks for, until the page goes:
// fingers that come and go through a long play must be drawn without them, and drawing must stop
// once nothing is left to draw.
TEST(PlayWindow, DrawsFingersThatComeAndGoWithoutAskingForAnimationFrames) {
  EXPECT_THAT(
      report_of("scenario=trails&language=en&availWidth=1366&availHeight=728"),
      ElementsAre("a held finger is drawn at its place", "once they faded, 0 pixels are drawn on",
                  "0 draws in the second after", "0 animation frames were asked for"));
}

TEST(PlayWindow, PlaysOnWhenAClientOfTheHidStreamGoes) {
  EXPECT_THAT(playing("board", a_board(4) + "&streamClientGoes=1"),
              ElementsAre("playing, the play window says nothing",
                          "after a HID stream client went, the play window says nothing",
                          "the main window shows 0 notices"));
}

TEST(PlayWindow, SaysWhatTheBoardsFirmwareLacksWhilePausedAndCoversNoMarkInPlay) {
  const std::string lacks =
      "The touches reach the phone, but the link to Murel's app on the phone through the bridge "
      "board needs newer firmware on the board.";
  const std::string paused =
      "after F8 the play window says Paused | Click here or press F8 to play.";
  for (const int protocol : {1, 2}) {
    EXPECT_THAT(playing("board", a_board(protocol) + "&pause=1"),
                ElementsAre("playing, the play window says nothing", paused + " | " + lacks))
        << protocol;
  }
  EXPECT_THAT(playing("board", a_board(4) + "&pause=1"),
              ElementsAre("playing, the play window says nothing", paused));
}

TEST(PlayWindow, FollowsASwitchOfLanguageInTheMainWindow) {
  EXPECT_THAT(playing("none", "&switchLanguage=zh-CN"),
              ElementsAre("playing, the play window says nothing",
                          "in zh-CN, playing, the play window says nothing",
                          "its header says 示例：射击游戏 · 不连接手机光标F8释放鼠标",
                          "its marks say 移动, 瞄准, 环顾",
                          "after F8 the play window says 已暂停 | 点击此处或按 F8 继续游戏。"));
  const std::string lacks =
      "触控可以送达手机，但要通过桥接板连接手机上的 Murel 应用，桥接板需要更新的固件。";
  EXPECT_THAT(playing("board", a_board(2) + "&switchLanguage=zh-CN"),
              testing::Contains(
                  "after F8 the play window says 已暂停 | 点击此处或按 F8 继续游戏。 | " + lacks));
}

TEST(PlayOnABridge, ThePlayWindowGoingWhileTheMainWindowConnectsEndsThePlay) {
  EXPECT_THAT(playing_on_a_bridge_that_answers(probe_of("ready", R"("fwProto":2)"), "&slowChecks=1",
                                               "playWindowGoes"),
              ElementsAre("then the button says Play",
                          "asked hid_session_start, mapping_window_open, hid_session_start, "
                          "mapping_window_open"));
}

TEST(PlayOnABridge, ANoticeGoesWhenThePlayerChangesWhatItWasAbout) {
  const std::string bridge_refused = "the main window says bridge_no_answer: COM5";
  const std::string other_orientation = R"({"step":"click","selector":"#orientation-portrait"})";
  const std::string no_phone = R"({"step":"click","selector":"#phone-none"})";
  const std::string other_port = R"({"step":"type","selector":"#typed-port","text":"COM5"})";
  const struct {
    std::string probe;
    std::string extra;
    std::string changes;
    std::vector<std::string> said;
  } cases[] = {
      {probe_of("no_handshake", ""),
       "",
       fmt::format("[{},{}]", other_orientation, no_phone),
       {bridge_refused, "after a click on #orientation-portrait it says bridge_no_answer: COM5",
        "after a click on #phone-none it says nothing"}},
      {"null",
       "&typedPort=COM9",
       fmt::format("[{}]", other_port),
       {"the main window says port_not_found: COM9",
        "after a type on #typed-port it says nothing"}},
      // The play window is sized for the orientation.
      {probe_of("ready", R"("fwProto":4,"supportsAppLink":true)"),
       "&windowFails=1",
       fmt::format("[{}]", other_orientation),
       {"the main window says mapping_window_open_failed: no room",
        "after a click on #orientation-portrait it says nothing"}},
  };
  for (const auto& given : cases) {
    EXPECT_THAT(
        playing_on_a_bridge_that_answers(
            given.probe, "&changes=" + percent_encoded(given.changes) + given.extra, "notices"),
        testing::ElementsAreArray(given.said))
        << given.changes;
  }
}

TEST(PhoneChoice, IsRememberedWithThePortAndTheFieldChoosesTheBridge) {
  const std::string typed = R"({"step":"type","selector":"#typed-port","text":"COM9"})";
  const std::string none = R"({"step":"click","selector":"#phone-none"})";
  const std::string listed = R"({"step":"click","selector":"#phone-COM5"})";
  const std::string usb = R"({"step":"click","selector":"[id='phone-usb:1-2']"})";
  const struct {
    std::string steps;
    std::string kept;
    std::string chosen;
  } cases[] = {
      {fmt::format("[{}]", typed), "", R"(phone-typed is chosen, the port box holds "COM9")"},
      {fmt::format("[{},{}]", typed, none), "",
       R"(phone-none is chosen, the port box holds "COM9")"},
      {fmt::format("[{}]", listed), "", R"(phone-COM5 is chosen, the port box holds "")"},
      {fmt::format("[{}]", usb), "", R"(phone-usb:1-2 is chosen, the port box holds "")"},
      // Kept before the choice was: only a port that the player played on.
      {"[]", R"({"port":"COM9"})", R"(phone-typed is chosen, the port box holds "COM9")"},
  };
  const std::string phone = R"([{"platformId":"usb:1-2","name":"Pixel 7","state":"ready"}])";
  for (const auto& given : cases) {
    EXPECT_THAT(report_of(fmt::format("scenario=remember&language=en&phones={}&steps={}&kept={}",
                                      percent_encoded(phone), percent_encoded(given.steps),
                                      percent_encoded(given.kept.empty() ? "{}" : given.kept))),
                ElementsAre("after a restart " + given.chosen,
                            "a click into the port box chooses phone-typed",
                            "a keystroke there chooses phone-typed"))
        << given.steps << given.kept;
  }
}

TEST(ProfileFile, OneThatCannotBePlayedIsToldWhyAndTheProfileInUseStays) {
  const std::string kept = "the example is still chosen";
  for (const auto& [file, language, said] : std::vector<std::array<std::string, 3>>{
           {R"({"not":"a profile"})", "en",
            "profile_unreadable: This file is not a profile that Murel can read. The profile in "
            "use stays."},
           {R"({"not":"a profile"})", "zh-CN",
            "profile_unreadable: 此文件不是 Murel 能读取的键位方案。当前使用的方案保持不变。"},
           {R"(["config"])", "en",
            "profile_unreadable: This file is not a profile that Murel can read. The profile in "
            "use stays."},
           {R"({"config":{"scenes":[]}})", "en",
            "profile_without_scenes: This profile has no scenes. The profile in use stays."}}) {
    EXPECT_THAT(report_of(fmt::format("scenario=refusedFile&language={}&profileFile={}", language,
                                      percent_encoded(file))),
                ElementsAre(said, kept))
        << file;
  }
}

TEST(PlayButton, ADoubleClickPlaysOnce) {
  EXPECT_THAT(report_of("scenario=doubleClick&language=en&availWidth=1366&availHeight=728"),
              ElementsAre("1 opened, 0 closed", "the button says Stop playing"));
}

TEST(MouseTest, EscAndF8EachFreeTheMouse) {
  EXPECT_THAT(
      report_of("scenario=probe&language=en&availWidth=1366&availHeight=728"),
      ElementsAre("running, it says EscF8frees the mouseStop", "F8 stopped it, 1 stops asked",
                  "running, it says EscF8frees the mouseStop", "Escape stopped it, 2 stops asked"));
}

TEST(MouseTest, FollowsASwitchOfLanguageInTheMainWindow) {
  EXPECT_THAT(report_of("scenario=probeLanguage&language=en&switchLanguage=zh-CN"),
              ElementsAre("the mouse test says 鼠标测试 | 读取原始移动 | 仅限制光标 | 开始 | "
                          "测试进行时，光标会保持在此窗口内。 | 输入消息"));
}

TEST(MouseTest, OffersStopWhereTheCursorIsKeptWhileItRunsAndClaimsNoRunBeforeOrAfterIt) {
  const std::string idle =
      "the button says Start above the area, the area says While the test runs, the cursor stays "
      "in this window.";
  // Before a run the window holds the counters of a run in an earlier window; only a run confines.
  const std::string free = "Actual confinement0, 0, 1600, 1000";
  EXPECT_THAT(
      report_of("scenario=probeButton&language=en"),
      ElementsAre(
          fmt::format("before a run {}, Ticks a second–, Ticks–, {}, Window in front–", idle, free),
          "while it runs the button says Stop in the area, the area says EscF8frees the "
          "mouseStop, Ticks a second998, Ticks12, Actual confinement40, 180, 860, 560, "
          "Window in frontYes",
          "its button stopped it, 1 stops asked",
          fmt::format("after the run {}, Ticks a second, last run998, Ticks12, {}, Window "
                      "in frontNo",
                      idle, free)));
}

TEST(PhoneChoice, SaysThatAPhoneCanBeConnectedByCableOnlyWhileNoneIs) {
  const std::string query = "scenario=phones&language=en&availWidth=1366&availHeight=728&phones=";
  EXPECT_THAT(report_of(query + percent_encoded("[]")),
              ElementsAre("3 ways to the phone",
                          "it says: Connect a phone with a USB cable and it shows here.",
                          "the port box says: Port, such as COM3"));
  const std::string phone = R"([{"platformId":"usb:1-2","name":"Pixel 7","state":"ready"}])";
  EXPECT_THAT(report_of(query + percent_encoded(phone)),
              ElementsAre("4 ways to the phone", "no word of a cable",
                          "the port box says: Port, such as COM3"));
}

TEST(PhoneChoice, NamesAPortAsTheSystemDoes) {
  for (const auto& [platform, language, example] :
       {std::tuple{"windows", "zh-CN", "端口，例如 COM3"},
        {"linux", "en", "Port, such as /dev/ttyUSB0"},
        {"linux", "zh-CN", "端口，例如 /dev/ttyUSB0"}}) {
    EXPECT_THAT(report_of(fmt::format("scenario=phones&language={}&platform={}&phones=%5B%5D",
                                      language, platform)),
                testing::Contains(fmt::format("the port box says: {}", example)))
        << platform;
  }
}

}  // namespace
}  // namespace murel::test
