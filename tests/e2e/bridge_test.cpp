#include <gmock/gmock.h>

#include <fstream>

#include "tests/support/board/bridge_board.h"
#include "tests/support/cloud/fake_cloud.h"
#include "tests/support/engine_player/profiles.h"

namespace murel::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

class Bridge : public testing::Test {
 protected:
  Json port() const { return Json::object({{"port", board.port()}}); }
  static Json report(const Bytes& bytes) { return Json::object({{"report", to_json(bytes)}}); }
  CommandResult touch(const BoardTouch& touch) {
    return app.call("hid_send_touch", report(touch.report()));
  }
  Json route() { return app.ok("esp32_route_status"); }

  const Installation installation;
  BridgeBoard board;
  HeadlessApp app{installation};
};

TEST_F(Bridge, AKeyOfALoadedProfileBecomesATouchOnTheWire) {
  const Json profile =
      profile_of("{'mappingType':'Tap','shortcut':['KEYCODE_A'],'position':[50,25]}");
  board.start_session(app);
  app.ok("runtime_engine_start");
  app.ok("runtime_engine_load", Json::object({{"payload", profile}}));
  app.ok("runtime_engine_set_orientation", json(R"({"orientation":"portrait"})"));

  for (const bool down : {true, false}) {
    app.ok("runtime_engine_key",
           Json::object({{"keyName", "KEYCODE_A"}, {"source", "keyboard"}, {"down", down}}));
  }
  board.await_touches(2);
  EXPECT_EQ(to_hex(board.wire()),
            "f4030b0100004000000020000001"
            "f4030b0000004000000020000000");
}

TEST_F(Bridge, ATouchReportSaysAContactIsDownWhileAnySenderHoldsOne) {
  board.start_session(app);
  app.ok("runtime_engine_start");
  app.ok("runtime_engine_load",
         Json::object({{"payload", profile_of("{'mappingType':'Tap','shortcut':['KEYCODE_A'],"
                                              "'position':[50,25]}")}}));
  // Each sender counts only its own finger. The engine's reports come from its thread, so each
  // step waits for the board to have its report before the next is taken.
  size_t seen = 0;
  const auto engine = [&](bool down) {
    app.ok("runtime_engine_key",
           Json::object({{"keyName", "KEYCODE_A"}, {"source", "keyboard"}, {"down", down}}));
    board.await_touches(++seen);
  };
  const auto page = [&](bool down) {
    must(touch({down, 5, 100, 100, static_cast<uint8_t>(down)}));
    board.await_touches(++seen);
  };
  engine(true);
  page(true);
  page(false);
  engine(false);
  page(true);
  engine(true);
  engine(false);
  page(false);

  std::vector<uint8_t> counts;
  for (const BoardTouch& touch : board.touches()) {
    counts.push_back(touch.count);
  }
  EXPECT_THAT(counts, ElementsAre(1, 1, 1, 0, 1, 1, 1, 0));
}

TEST_F(Bridge, TouchesOfTheEngineWithoutASessionAreToldOnceAndSoIsTheirReturn) {
  const auto times_logged = [&](std::string_view line) {
    const std::string log = app.log();
    size_t count = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
      ++count;
    }
    return count;
  };
  const auto tap = [&] {
    for (const bool down : {true, false}) {
      app.ok("runtime_engine_key",
             Json::object({{"keyName", "KEYCODE_A"}, {"source", "keyboard"}, {"down", down}}));
      app.events().next("murel://engine-touch-active");
    }
  };
  app.ok("runtime_engine_start");
  app.ok("runtime_engine_load",
         Json::object({{"payload", profile_of("{'mappingType':'Tap','shortcut':['KEYCODE_A'],"
                                              "'position':[50,25]}")}}));
  tap();
  tap();
  board.start_session(app);
  tap();
  board.await_touches(2);

  ASSERT_TRUE(eventually([&] { return times_logged("reach the HID session again") == 1; }));
  // Play without a phone is no fault.
  EXPECT_EQ(
      times_logged(
          "INFO murel_lib: touch reports do not reach the HID session error=session_not_running"),
      1U);
}

TEST_F(Bridge, ReportsReachTheBoardInEnvelopesAndAStopLetsGoOfEverything) {
  EXPECT_EQ(error_of(touch({true, 0, 1, 1, 1})), "session_not_running");
  board.start_session(app);
  must(touch({true, 4, 0x1234, 0x7FFF, 1}));
  must(touch({true, 2, 10, 20, 2}));
  app.ok("hid_send_key", report({2, 0, 4, 0, 0, 0, 0, 0}));
  app.ok("hid_send_mouse", report({1, 5, 0xFB, 0, 0}));
  app.ok("hid_session_stop");

  board.await_reports(8);
  EXPECT_EQ(to_hex(board.wire()),
            "f4030b010434120000ff7f000001"
            "f4030b01020a0000001400000001"
            "f401080200040000000000"
            "f402050105fb0000"
            "f4030b00020a0000001400000001"
            "f4030b000434120000ff7f000000"
            "f401080000000000000000"
            "f402050000000000");
  const Json egress = app.ok("esp32_serial_diagnostics")["egress"];
  EXPECT_EQ(egress["touchEdgeTotal"], 2);
  EXPECT_EQ(egress["keyboardTotal"], 1);
}

TEST_F(Bridge, ExitLeavesNoFingerDown) {
  board.start_session(app);
  must(touch({true, 0, 5, 6, 1}));

  EXPECT_EQ(app.exit(), 0);
  EXPECT_THAT(board.await_touches(2),
              ElementsAre(BoardTouch{true, 0, 5, 6, 1}, BoardTouch{false, 0, 5, 6, 0}));
  EXPECT_THAT(app.log(), HasSubstr("[VUZoz] stop_session called (had_session=true)"));
}

TEST_F(Bridge, ClosingThePlayWindowStopsAStartAskedForBeforeItThatStillWaits) {
  app.ok("mapping_window_open", args("[640,400]"));
  // The last start is asked for behind many others, so that it still waits when the window goes.
  std::vector<int> calls;
  for (int i = 0; i < 60; ++i) {
    calls.push_back(app.send("hid_session_start", board.session_start()));
    calls.push_back(app.send("hid_session_stop"));
  }
  calls.push_back(app.send("hid_session_start", board.session_start()));
  app.ok("plugin:window|close", Json::object(), kMappingWindow);
  for (const int call : calls) {
    must(app.reply(call));
  }

  EXPECT_TRUE(eventually([&] { return !touch({true, 0, 1, 1, 1}); }));
  EXPECT_TRUE(eventually([&] { return board.fingers_down().empty(); }));
}

TEST_F(Bridge, UnpluggingInMidTouchEndsTheSessionAndANewOneWorks) {
  board.start_session(app);
  must(touch({true, 0, 1, 1, 1}));
  board.await_touches(1);
  board.unplug();

  EXPECT_TRUE(eventually([&] { return !touch({true, 0, 2, 2, 1}); }));
  const Json failure = app.events().next("murel://hid-session").payload;
  // Wine turns the hang-up into an error that does not say that the device is gone.
  EXPECT_EQ(failure["code"], under_wine() ? "hid_send_failed" : "runtime_device_lost");
  EXPECT_THAT(failure["message"].text(), StartsWith("serial write: "));
  EXPECT_THROW(board.start_session(app), std::runtime_error);
  app.ok("hid_session_stop");

  board.plug_in();
  board.start_session(app);
  const BoardTouch down{true, 1, 3, 3, 1};
  must(touch(down));
  // The new link first lifts the finger that the last one could not, wherever it was last put.
  const std::vector<BoardTouch> touches = board.await_touches(3);
  EXPECT_EQ(touches[1], (BoardTouch{false, 0, touches[1].x, touches[1].y, 0}));
  EXPECT_EQ(touches[2], down);
}

TEST_F(Bridge, APulledBoardEndsTheSessionWhileNothingIsSent) {
  board.start_session(app);
  must(touch({true, 0, 1, 1, 1}));
  board.await_touches(1);
  board.unplug();

  const Json failure = app.events().next("murel://hid-session").payload;
  EXPECT_EQ(failure["code"], "runtime_device_lost");
  EXPECT_EQ(error_of(touch({false, 0, 1, 1, 0})), "session_not_running");
}

TEST_F(Bridge, AStalledPortLosesAndReordersNothing) {
  board.start_session(app);
  board.stall(true);
  std::vector<BoardTouch> taps;
  // Until the writer has given a batch up at least once.
  ASSERT_TRUE(eventually([&] {
    for (int i = 0; i < 2 && taps.size() < 200; ++i) {
      const bool down = i == 0;
      const auto x = static_cast<uint32_t>(taps.size());
      must(touch(taps.emplace_back(BoardTouch{down, 0, x, 0, static_cast<uint8_t>(down)})));
    }
    return app.ok("esp32_serial_diagnostics")["write"]["writeStalls"].as_u64() > 0U;
  }));
  board.stall(false);

  EXPECT_EQ(board.await_touches(taps.size()), taps);
  EXPECT_THAT(app.events().payloads("murel://hid-session"), IsEmpty());
}

TEST_F(Bridge, IsProbedAndRenamedThroughGarbage) {
  EXPECT_EQ(app.error("esp32_probe", json(R"({"port":"COM999"})")), "serial_open_failed");
  app.ok("esp32_get_name", port());
  board.send_bytes(from_hex("00ffa55a01000200dead0000a55affffffff0a").value());
  EXPECT_EQ(app.ok("esp32_probe", port()).dump(),
            R"({"status":"ready","fwProto":4,"expectedProto":4,"desktopOutdated":false,)"
            R"("boardId":"A1B2C3D4E5F6","fwName":{"mfr":"Ravlo","prod":"Murel"},)"
            R"("fwVersion":"1.4.0","supportsAppLink":true})");
  board.start_session(app);

  Json rename = port();
  rename.set("mfr", " Acme ");
  rename.set("prod", std::string(25, 'x'));
  EXPECT_EQ(app.error("esp32_set_name", rename).dump(),
            R"({"code":"esp32_name_invalid","sessionWasRunning":false,"actualName":null,)"
            R"("actualBoardId":null})");
  must(touch({true, 0, 1, 1, 1}));
  rename.set("prod", "Game Pad");
  EXPECT_EQ(app.ok("esp32_set_name", rename).dump(),
            R"({"boardId":"A1B2C3D4E5F6","fwName":{"mfr":"Acme","prod":"Game Pad"},)"
            R"("hidReady":true,"sessionWasRunning":true})");
  EXPECT_EQ(board.touches().size(), 2U);
  EXPECT_THAT(board.fingers_down(), IsEmpty());
  EXPECT_EQ(app.ok("esp32_get_name", port()), json(R"({"mfr":"Acme","prod":"Game Pad"})"));
}

TEST_F(Bridge, FirmwareFromBeforeTheHandshakeIsProbedAsTheBoardThatItSaysItIs) {
  board.set_firmware({.answers = {{"PING", "MAC:a1b2c3d4e5f6\r\nVER:0.9.2\r\n"}}});
  EXPECT_EQ(
      app.ok("esp32_probe", port()).dump(),
      R"({"status":"no_handshake","fwProto":null,"expectedProto":4,"desktopOutdated":false,)"
      R"("boardId":"A1B2C3D4E5F6","fwName":null,"fwVersion":"0.9.2","supportsAppLink":false})");
}

TEST(BridgePort, ThatThisUserMayNotOpenIsToldApartFromOneThatAnotherProgramHolds) {
  if (under_wine()) {
    GTEST_SKIP() << "Windows keeps no user from a port by rights";
  }
  // A file of no rights refuses anyone but the administrator, and the system's own files refuse a
  // writer, even the administrator.
  const TempFolder folder;
  const Path closed = folder.write("ttyUSB7", "");
  std::filesystem::permissions(closed, std::filesystem::perms::none);
  const bool administrator = std::ofstream(closed).is_open();
  const std::string denied = administrator ? "/proc/sys/kernel/osrelease" : closed.string();
  const Installation installation;
  HeadlessApp app{installation};
  for (const char* command : {"esp32_probe", "esp32_get_name"}) {
    EXPECT_EQ(app.error(command, Json::object({{"port", denied}})),
              "serial_open_failed: permission_denied")
        << command;
  }
  EXPECT_EQ(app.error("hid_session_start",
                      args(fmt::format(R"({{"deviceSelector":"{0}","devices":["touch"],)"
                                       R"("transport":{{"kind":"serial","port":"{0}"}}}})",
                                       denied))),
            "serial_open_failed: permission_denied");
  // One that is not there is no matter of rights.
  EXPECT_EQ(app.error("esp32_probe", Json::object({{"port", (folder / "ttyUSB8").string()}})),
            "serial_open_failed");
}

TEST_F(Bridge, ARenameThatTheBoardRefusesHasStoppedTheSessionAllTheSame) {
  board.start_session(app);
  board.set_firmware({.answers = {{"SET_NAME", "ERR:NAME_STORE_FAILED\n"}}});
  Json rename = port();
  rename.set("mfr", "Acme");
  rename.set("prod", "Pad");
  for (const bool was_running : {true, false}) {
    EXPECT_EQ(app.error("esp32_set_name", rename).dump(),
              fmt::format(R"({{"code":"esp32_name_store_failed","sessionWasRunning":{},)"
                          R"("actualName":null,"actualBoardId":null}})",
                          was_running));
    EXPECT_EQ(error_of(touch({true, 0, 1, 1, 1})), "session_not_running");
  }
}

TEST_F(Bridge, DataRouteFollowsTheBoardAndThePolicy) {
  EXPECT_EQ(app.ok("data_route_policy").dump(), R"({"policy":"lanOnly","generation":0})");
  EXPECT_EQ(app.error("connection_intent_set", args(R"({"effectiveMethod":"ESP32"})")),
            "invalid_connection_method");
  board.open_route(app);
  EXPECT_EQ(app.ok("data_route_policy").dump(), R"({"policy":"esp32UsbOnly","generation":1})");
  EXPECT_EQ(route()["port"], board.port());

  board.restart();
  EXPECT_TRUE(eventually([&] { return board.armed(); }));
  EXPECT_EQ(route()["generation"], 1);

  app.ok("connection_intent_set", args(R"({"effectiveMethod":"aoa"})"));
  EXPECT_EQ(route().dump(), R"({"open":false,"generation":1,"attempt":0,"firmwareTooOld":false,)"
                            R"("peerAbsent":false})");
  // Several passes have gone by, over the same devices.
  EXPECT_EQ(app.events().payloads("murel://device"), std::vector{app.ok("device_snapshot")});
}

TEST_F(Bridge, PortsAndTheDriverCanBeAskedFor) {
  EXPECT_EQ(app.ok("hid_serial_ports").size(), app.ok("hid_serial_ports_detail").size());
  EXPECT_THAT(app.ok("ch340_driver_status").text(), testing::AnyOf("absent", "ok"));
  app.ok("diag_note_cursor_census", json(R"({"motionIn":7,"generated":0})"));
  app.ok("esp32_set_load_clamp", json(R"({"enabled":false})"));

  const Json status = app.ok("esp32_serial_diagnostics");
  EXPECT_THAT(status.dump(), StartsWith(R"({"port":null,"alive":false,"touchMoveHz":null,)"));
  EXPECT_EQ(status["cursorCensus"]["motionIn"], 7);
  EXPECT_EQ(status["loadClampEnabled"], false);
}

TEST(RejectedDevices, TheListIsFetchedOnRequestAndItsRevisionOutlastsTheRun) {
  const std::string route = "GET /drivers/rejected-devices";
  FakeCloud cloud;
  cloud.on_json(route, R"({"revision":"0123456789abcdef","entries":[]})");
  Installation installation;
  installation.set_env("MUREL_API_BASE_URL", cloud.base_url());

  for (const size_t run : {1, 2}) {
    HeadlessApp app(installation);
    app.ok("rejected_devices_refresh");
    EXPECT_TRUE(eventually([&] {
      return cloud.requests(route).size() == run &&
             path_exists(installation.app_data() / "rejected-devices.json");
    }));
  }
  EXPECT_THAT(cloud.last(route).target, testing::EndsWith("?since=0123456789abcdef"));
}

TEST(Ch340, InstallerIsTakenFromBesideTheProgramAndMustBeOne) {
  Installation installation;
  const Path relative = "resources/drivers/ch340/CH341SER.EXE";
  installation.set_env("MUREL_CH340_PATH", to_app_path(installation.root().write("a.txt", "text")));
  installation.root().write(relative, "MZ in the folder above, where anyone may write");
  HeadlessApp app(installation);
  EXPECT_EQ(app.error("ch340_install_driver"), "installer_not_bundled");

  if (under_wine()) {
    const StandIn installer = installation.install_stand_in(relative);
    app.ok("ch340_install_driver");
    EXPECT_TRUE(eventually([&] { return installer.calls().size() == 1; }));
  } else {
    installation.root().write("bin" / relative, "MZ, which Linux cannot run");
    EXPECT_EQ(app.error("ch340_install_driver"), "launch_failed");
  }
  EXPECT_EQ(app.ok("ch340_installer_available"), true);
}

}  // namespace
}  // namespace murel::test
