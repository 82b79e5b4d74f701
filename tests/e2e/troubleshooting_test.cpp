#include <gmock/gmock.h>

#include "base/text.h"
#include "tests/support/basics/running_program.h"
#include "tests/support/board/bridge_board.h"
#include "tests/support/cloud/app_cloud.h"
#include "tests/support/phone/bridge_phone.h"

namespace murel::test {
namespace {

using testing::AllOf;
using testing::ContainsRegex;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

const Json kFeedback = args(R"({"language":"en-US","title":"Lag"})");

Json touch(const BoardTouch& finger) {
  return Json::object({{"report", to_json(finger.report())}});
}

std::string journal_line(int number) {
  return fmt::format(R"({{"event_id":"{}","at":"","event":"driver_lookup","outcome":"ok"}})"
                     "\n",
                     number);
}

class Recording : public testing::Test {
 protected:
  Json stop_and_conclude() {
    app.ok("hid_session_stop");
    return app.ok("diag_session_replay").elements().back();
  }

  const Installation installation;
  BridgeBoard board;
  HeadlessApp app{installation};
};

TEST_F(Recording, OfASoundSessionWithoutAPhoneReplaysWithSamplesAndNoFindingsOrWarning) {
  EXPECT_EQ(app.ok("diag_session_replay"), nullptr);
  board.start_session(app);
  app.ok("hid_send_touch", touch({true, 0, 5, 5, 1}));
  app.ok("cursor_rate_configure", json(R"({"lanRateHz":90,"esp32RateHz":90})"));
  ASSERT_TRUE(eventually([&] { return app.ok("diag_session_replay").size() >= 3; }));
  const Json end = stop_and_conclude();

  const Json lines = app.ok("diag_session_replay");
  EXPECT_EQ(lines.at(0)["port"], board.port());
  EXPECT_THAT(lines.dump(), AllOf(HasSubstr(R"("fromHz":null,"toHz":90})"),
                                  HasSubstr(R"("continuousMovement":false})")));
  EXPECT_EQ(end["runId"], lines.at(0)["runId"]);
  EXPECT_EQ(end["summary"]["gearChanges"], 1);
  EXPECT_EQ(end["summary"]["egress"]["touchEdgeTotal"], 1);
  EXPECT_EQ(end["findings"], Json::array());

  board.start_session(app);
  EXPECT_EQ(stop_and_conclude()["summary"]["egress"]["touchEdgeTotal"], 0);
  EXPECT_EQ(list_files(installation.app_data() / "logs/diag").size(), 2U);
  // No phone is no fault.
  EXPECT_EQ(app.exit(), 0);
  EXPECT_THAT(app.log(), Not(ContainsRegex("WARN [^\n]*no_peer")));
}

TEST_F(Recording, FindsLossAtTheFirmwareAndTheClampThatFollows) {
  const auto report_drops = [&](int total) {
    board.send_line(fmt::format("LOAD: vdrop={}", total));
    ASSERT_TRUE(eventually([&] {
      return app.ok("esp32_serial_diagnostics")["firmwareLoad"]["vendorDrops"] == total;
    }));
  };
  app.ok("esp32_probe", Json::object({{"port", board.port()}}));
  report_drops(100);
  board.start_session(app);
  for (int total = 101; total <= 104; ++total) {
    report_drops(total);
  }

  const Json findings = stop_and_conclude()["findings"];
  EXPECT_EQ(findings.at(0)["code"], "touch_move_clamped");
  EXPECT_EQ(findings.at(1), json(R"({"code":"firmware_loss","count":4})"));
}

TEST_F(Recording, FindsTheWriteThatFailedLast) {
  board.start_session(app);
  board.unplug();
  ASSERT_TRUE(eventually(
      [&] { return !app.call("hid_send_key", json(R"({"report":[0,0,0,0,0,0,0,0]})")); }));
  EXPECT_EQ(stop_and_conclude()["findings"].at(0)["code"], "write_errors");
}

TEST_F(Recording, HoldsThePhonesOwnMeasurementAndFindsPacketsThatVanished) {
  BridgePhone phone(board);
  board.open_route(app);
  phone.hello();
  board.start_session(app);
  const std::string run_id(split_words(phone.next_line("CDIAGREQ reset ")).at(0));
  phone.say(fmt::format(R"(CDIAG - {{"kind":"run","requestId":"{0}","runId":"{0}","packets":7}})",
                        run_id));
  // Lines are handled in order, so this one's answer says that the report has been taken.
  phone.hello();
  app.ok("diag_note_cursor_census", json(R"({"motionIn":3,"generated":3})"));

  const Json end = stop_and_conclude();
  EXPECT_THAT(phone.next_line("CDIAGREQ report "), StartsWith(run_id));
  EXPECT_EQ(end["summary"]["arrival"]["packets"], 7);
  EXPECT_EQ(end["findings"], json(R"([{"code":"generation_unbalanced","count":3}])"));
}

TEST(Journal, GivesItsLastSoundEntriesAndIsExportedWhole) {
  const Installation installation;
  HeadlessApp app(installation);
  EXPECT_EQ(app.ok("diagnostics_journal", args("{}")), Json::array());

  std::string journal;
  for (int i = 1; i <= 205; ++i) {
    journal += journal_line(i) + "{\"damaged\n{}\n";
  }
  installation.root().write(installation.app_data() / "diagnostics/driver-events.jsonl", journal);
  EXPECT_EQ(app.ok("diagnostics_journal", args("{}")).size(), 200U);
  EXPECT_THAT(app.ok("diagnostics_journal", args(R"({"limit":2})")).elements(),
              ElementsAre(json(journal_line(204)), json(journal_line(205))));

  const Path path = from_app_path(app.ok("diagnostics_export").text());
  EXPECT_THAT(path.native(),
              StartsWith((installation.app_data() / "diagnostics/export-").native()));
  const Json exported = json(must(read_file(path)));
  EXPECT_EQ(exported["core"], app.ok("core_info"));
  EXPECT_EQ(exported["devices"], app.ok("device_snapshot"));
  EXPECT_EQ(exported["journal"].size(), 205U);
}

class FeedbackBundle : public testing::Test {
 protected:
  std::string unzip(const char* mode) {
    const Path archive = installation.root().write("bundle.zip", cloud.last("PUT /storage/*").body);
    RunningProgram program({.program = "unzip", .arguments = {mode, archive}});
    EXPECT_EQ(program.wait(), 0) << program.errors();
    return program.output();
  }

  Installation installation;
  AppCloud cloud{installation};
  HeadlessApp app{installation};
};

TEST_F(FeedbackBundle, HoldsTheLogsAndNoSecret) {
  const auto plant = [&](const Path& file, std::string_view text) {
    installation.root().write(installation.app_data() / file, text);
  };
  plant("cursor-link-trust.json", R"({"device":{"deviceKey":"paired","secret":"planted",
                                                "name":"","lastConnectedAt":""}})");
  plant("io-trace/io-trace-1.jsonl", "planted keys");
  plant("logs/notes.txt", "planted");
  plant("logs/diag/diag-1.jsonl", "a recording");
  plant("diagnostics/driver-events.jsonl", journal_line(1));
  if (!under_wine()) {
    std::filesystem::create_symlink("../cursor-link-trust.json",
                                    installation.app_data() / "logs/murel.0.log");
  }
  app.ok("auth_register_username",
         args(R"({"username":"ann","password":"planted-1","language":"en-US"})"));

  EXPECT_EQ(app.ok("feedback_upload_logs", kFeedback)["id"], 41);

  const Json record = cloud.last("POST /feedback/logs").json();
  EXPECT_EQ(record["title"], "Lag");
  EXPECT_EQ(record["deviceKey"], "paired");
  EXPECT_THAT(record.dump(), AllOf(Not(HasSubstr("planted")), Not(HasSubstr(R"("phone")"))));
  EXPECT_THAT(split_words(unzip("-Z1")),
              ElementsAre("manifest.json", "diagnostics/driver-events.jsonl",
                          StartsWith("logs/murel.2"), "logs/diag/diag-1.jsonl"));
  EXPECT_THAT(unzip("-p"), AllOf(HasSubstr("boot: api client ready"), Not(HasSubstr("planted")),
                                 Not(HasSubstr("secret-"))));
}

TEST_F(FeedbackBundle, NamesTheConnectedPhone) {
  BridgeBoard board;
  BridgePhone phone(board);
  board.open_route(app);
  phone.hello();
  phone.describe_itself();
  phone.next_line("DSACK ");
  app.ok("session_ensure", kFeedback);

  app.ok("feedback_upload_logs", kFeedback);
  EXPECT_EQ(cloud.last("POST /feedback/logs").json()["phone"],
            json(R"({"brand":"Brand","model":"T1","androidApi":34,"appVersion":"1.4.0"})"));
}

TEST_F(FeedbackBundle, OfTheUsbDiagnosisHoldsWhatTheUserSawAndFailsAsACloudCommand) {
  app.ok("session_ensure", kFeedback);
  const Json diagnosis = app.ok("feedback_diagnose_usb");
  EXPECT_THAT(diagnosis["text"].text(), HasSubstr("USB diagnosis"));
  EXPECT_EQ(must(read_file(from_app_path(diagnosis["path"].text()))), diagnosis["text"].text());

  app.ok("feedback_upload_usb_diagnose", kFeedback);
  EXPECT_THAT(unzip("-p"), HasSubstr(diagnosis["text"].text()));

  cloud.on("PUT /storage/*", WireReply{.status = 500});
  EXPECT_EQ(app.error("feedback_upload_usb_diagnose", kFeedback)["code"], "upload_failed");
}

TEST_F(Recording, ClearingTemporaryLogsSparesOpenFilesAndEverythingElse) {
  const Path data = installation.app_data();
  for (const char* folder : {"io-trace", "runtime-perf", "logs/diag", "mirror-raw-test-logs"}) {
    installation.root().write(data / folder / "old", "12345");
  }
  std::vector<Path> kept{installation.root().write(data / "io-trace/inner/file", "x"),
                         installation.root().write(data / "cursor-link-trust.json", "x"),
                         installation.root().write("elsewhere/file", "x")};
  // Wine shows a Linux link as what it points to.
  if (!under_wine()) {
    std::filesystem::create_directory_symlink(installation.root() / "elsewhere",
                                              data / "aiming-debug");
    std::filesystem::create_symlink(kept.back(), data / "io-trace/link");
    kept.push_back(data / "io-trace/link");
  }
  EXPECT_EQ(app.ok("temp_log_storage_stats").dump(), R"({"files":4,"bytes":20})");

  board.start_session(app);
  app.ok("runtime_perf_log", json(R"({"line":"1"})"));
  app.ok("runtime_engine_set_io_log", json(R"({"enabled":true})"));
  app.ok("runtime_engine_start");
  ASSERT_TRUE(eventually([&] { return app.ok("temp_log_storage_stats")["files"] == 7; }));

  EXPECT_EQ(app.ok("clear_temp_logs").dump(), R"({"files":4,"bytes":20})");
  EXPECT_EQ(app.ok("temp_log_storage_stats")["files"], 3);
  for (const Path& file : kept) {
    EXPECT_EQ(read_file(file).value_or("gone"), "x") << file;
  }
  EXPECT_THAT(installation.log_file_text(), HasSubstr("boot: "));
}

}  // namespace
}  // namespace murel::test
