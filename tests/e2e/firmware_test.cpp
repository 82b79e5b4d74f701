#include <gmock/gmock.h>

#include "base/text.h"
#include "tests/support/board/bridge_board.h"

namespace murel::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

constexpr std::string_view kEvent = "murel://firmware-flash";

class Flashing : public testing::Test {
 protected:
  Path install_image(std::string_view contents = "\xE9 image") const {
    return installation.root().write("bin/resources/firmware/murel-esp32-hid.bin", contents);
  }

  Json on_board(const Json& baud = nullptr) const {
    return Json::object({{"port", board.port()}, {"baud", baud}});
  }

  static Json next(HeadlessApp& app, std::string_view key, std::string_view value) {
    return app.events()
        .next(kEvent, [&](const Json& event) { return event[key] == value; })
        .payload;
  }

  // Not under Wine, where the descriptor is not the application's own.
  void expect_port_held(const HeadlessApp& app, bool expected) const {
    if (under_wine()) {
      return;
    }
    bool held = false;
    for (const auto& entry :
         std::filesystem::directory_iterator(fmt::format("/proc/{}/fd", app.process_id()))) {
      std::error_code closed_meanwhile;
      held |= read_symlink(entry.path(), closed_meanwhile) == canonical(Path(board.port()));
    }
    EXPECT_EQ(held, expected);
  }

  void expect_touches_arrive(HeadlessApp& app) {
    const size_t before = board.touches().size();
    board.start_session(app);
    app.ok("hid_send_touch",
           Json::object({{"report", to_json(BoardTouch{true, 0, 5, 6, 1}.report())}}));
    board.await_touches(before + 1);
  }

  Installation installation;
  BridgeBoard board;
};

TEST_F(Flashing, TakesThePortFromARunningSessionAndGivesTheBridgeBack) {
  const Path image = install_image();
  StandIn tool = installation.install_stand_in("resources/tools/espflash.exe");
  tool.on("write-bin",
          {.output = "Connecting\r\n\nwriting 94%\n", .errors = "no line end", .hang = true});
  HeadlessApp app(installation);
  board.open_route(app);
  expect_touches_arrive(app);
  expect_port_held(app, true);

  EXPECT_EQ(app.ok("firmware_flash", on_board(921600)), nullptr);
  EXPECT_EQ(
      next(app, "kind", "progress").dump(),
      R"({"kind":"progress","line":"","success":false,"phase":"writing","progress":0.0,"etaMs":9000})");
  app.events().next(kEvent,
                    [](const Json& event) { return event["progress"].as_double() >= 0.94; });
  EXPECT_EQ(app.error("firmware_flash", on_board()), "flash_in_progress");
  EXPECT_TRUE(eventually([&] { return board.fingers_down().empty(); }));
  EXPECT_EQ(app.ok("esp32_route_status")["open"], false);
  // The tool has the port: not even an open that asks for it gets it.
  EXPECT_EQ(app.error("esp32_probe", Json::object({{"port", board.port()}})), "serial_open_failed");
  expect_port_held(app, false);

  tool.release();
  EXPECT_EQ(next(app, "phase", "rebooting")["etaMs"], 11000);
  const Json done = next(app, "kind", "done");
  EXPECT_EQ(done.dump(),
            R"({"kind":"done","line":"","success":true,"phase":"","progress":1.0,"etaMs":0})");
  EXPECT_THAT(tool.calls(), ElementsAre(ElementsAre("write-bin", "--port", board.port(), "--baud",
                                                    "921600", "0x0", to_app_path(image))));
  EXPECT_TRUE(eventually([&] { return app.ok("esp32_route_status")["open"] == true; }));
  expect_touches_arrive(app);

  EXPECT_EQ(app.exit(), 0);
  std::vector<Json> lines;
  for (const Json& event : app.events().payloads(kEvent)) {
    if (event["kind"] == "log") {
      lines.push_back(event["line"]);
    }
  }
  EXPECT_THAT(lines, ElementsAre("Connecting", "", "writing 94%", "no line end"));
  EXPECT_EQ(app.events().payloads(kEvent).back(), done);
  EXPECT_THAT(app.log(), HasSubstr("bridge re-probed after flash proto=4 applink=true"));
}

TEST_F(Flashing, AFailedToolGivesTheBridgeBackTooAndAnotherFlashMayFollowAtOnce) {
  const Path image = install_image();
  StandIn tool = installation.install_stand_in("elsewhere/flasher.exe");
  installation.set_env("MUREL_ESPFLASH_PATH", " " + to_app_path(tool.path()) + " ");
  installation.set_env("MUREL_FW_PATH", to_app_path(installation.root() / "missing.bin"));
  tool.on("write-bin", {.exit_code = 2});
  HeadlessApp app(installation);
  expect_touches_arrive(app);

  app.ok("firmware_flash", on_board());
  EXPECT_EQ(next(app, "kind", "done")["success"], false);
  expect_port_held(app, true);
  EXPECT_THAT(tool.calls(), ElementsAre(ElementsAre("write-bin", "--port", board.port(), "0x0",
                                                    to_app_path(image))));

  tool.on("write-bin", {.output = "started\n", .hang = true});
  app.ok("firmware_flash", json(R"({"port":"COM999"})"));
  next(app, "line", "started");
  expect_port_held(app, true);
  EXPECT_EQ(app.exit(), 0);
}

TEST_F(Flashing, KnowsItsPortByEveryNameOfIt) {
  install_image();
  StandIn tool = installation.install_stand_in("resources/tools/espflash.exe");
  tool.on("write-bin", {.output = "started\n", .hang = true});
  // The board's port is a link on Linux, and the system's own path is another name for it; on
  // Windows the same name in other letters is, and so is each spelling of the name in the device
  // namespace.
  const std::string lower = to_lower_ascii(board.port());
  const std::vector<std::string> others =
      under_wine() ? std::vector<std::string>{lower,
                                              R"(\\.\)" + board.port(),
                                              R"(\\.\)" + lower,
                                              R"(\\?\)" + board.port(),
                                              "//./" + board.port(),
                                              "//?/" + lower,
                                              R"(\\.\Global\)" + board.port()}
                   : std::vector<std::string>{canonical(Path(board.port())).string()};
  ASSERT_NE(others.front(), board.port());
  HeadlessApp app(installation);
  const auto on_other = [&](std::string_view command, const std::string& other) {
    const Json session =
        Json::object({{"deviceSelector", "bridge"},
                      {"devices", Json::array({"touch"})},
                      {"transport", Json::object({{"kind", "serial"}, {"port", other}})}});
    return command == "esp32_probe" ? app.call(command, Json::object({{"port", other}}))
                                    : app.call(command, Json::object({{"args", session}}));
  };

  // The session's link serves the other names too, rather than being replaced under the session.
  board.start_session(app);
  for (size_t sent = 0; sent < others.size(); ++sent) {
    SCOPED_TRACE(others[sent]);
    must(on_other("esp32_probe", others[sent]));
    app.ok("hid_send_touch",
           Json::object({{"report", to_json(BoardTouch{true, 0, 5, 6, 1}.report())}}));
    board.await_touches(sent + 1);
  }

  app.ok("firmware_flash", on_board());
  next(app, "line", "started");
  ASSERT_TRUE(eventually([&] { return board.fingers_down().empty(); }));
  const size_t heard = board.wire().size();
  for (const std::string& other : others) {
    for (const char* command : {"esp32_probe", "hid_session_start"}) {
      EXPECT_EQ(error_of(on_other(command, other)), "serial_open_failed")
          << command << " " << other;
    }
  }
  EXPECT_EQ(board.wire().size(), heard);

  tool.release();
  next(app, "kind", "done");
  expect_touches_arrive(app);
}

TEST_F(Flashing, SaysWhichFileIsMissingAndLeavesTheBridgeUsable) {
  HeadlessApp app(installation);
  expect_touches_arrive(app);
  install_image("no image");
  // Above the executable's folder, where anyone might have put it.
  installation.install_stand_in("../resources/tools/espflash.exe");
  EXPECT_EQ(app.error("firmware_flash", on_board()), "espflash_not_bundled");

  installation.root().write("bin/resources/tools/espflash.exe", "no program");
  EXPECT_EQ(app.ok("firmware_available"), false);
  EXPECT_EQ(app.error("firmware_flash", on_board()), "firmware_not_bundled");

  install_image();
  installation.root().write("bin/resources/firmware/murel-esp32-hid.version", "1.2.3\n");
  EXPECT_EQ(app.ok("firmware_available"), true);
  EXPECT_EQ(app.ok("firmware_bundled_version"), "1.2.3");
  EXPECT_THAT(app.error("firmware_flash", on_board()).text(), StartsWith("spawn_failed: "));

  expect_port_held(app, true);
  expect_touches_arrive(app);
  EXPECT_THAT(app.events().payloads(kEvent), IsEmpty());
}

}  // namespace
}  // namespace murel::test
