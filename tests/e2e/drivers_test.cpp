#include <gmock/gmock.h>

#include "base/crypto.h"
#include "base/text.h"
#include "core/drivers/package_key.h"
#include "core/zip_archive.h"
#include "tests/support/cloud/app_cloud.h"
#include "tests/support/headless/headless_app.h"

namespace murel::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Each line without its id and time, and with "TRACE" for its trace id.
std::vector<std::string> journal_lines(const Installation& installation,
                                       std::string_view trace_id = "") {
  std::vector<std::string> lines;
  for (Json line :
       read_json_lines(installation.app_data() / "diagnostics" / "driver-events.jsonl")) {
    line.erase("event_id");
    line.erase("at");
    if (line["trace_id"] == trace_id) {
      line.set("trace_id", "TRACE");
    }
    lines.push_back(line.dump());
  }
  return lines;
}

TEST(DriverVerbs, EachHasItsCommandLineAndItsJournalLine) {
  const Installation installation;
  StandIn helper = installation.install_stand_in("murel-driver-helper.exe");
  helper.on("*", {.output = R"({"ok":true,"data":{"kind":"any"}})"});
  helper.on("restore", {.output = R"({"ok":false,"error":{"code":"state_missing"}})"});
  HeadlessApp app(installation);

  struct Case {
    const char* command;
    const char* record;
    // Joined by "|", without the trace id's flag; "TRACE" is that id and "ELEVATED" the response
    // file.
    const char* command_line;
    const char* journal_line = nullptr;
  };
  size_t journalled = 0;
  for (
      const Case& expected : std::vector<Case>{
          {"driver_helper_inspect", R"({"pid":["4ee7"],"vid":["18d1","04e8"]})",
           "inspect|--vid|18d1|--vid|04e8|--pid|4ee7"},
          {"driver_list_recovery_points", "{}", "list-recovery-points"},
          {"driver_list_temp_drivers", "{}", "enum-temp-drivers"},
          {"driver_helper_bind",
           R"({"instanceId":"USB\\1&2","dryRun":true,"elevated":true,"interfaceGuid":"","packageZipPath":"C:\\a b\\"})",
           R"(bind|--instance-id|USB\1&2|--manufacturer|Ravlo|--product|MurelM0|--recovery-metadata|{"operationTraceId":"TRACE"}|)"
           R"(--interface-guid||--dry-run|--package-zip|C:\a b\)"},
          {"driver_helper_bind",
           R"({"instanceId":"i","elevated":true,"product":"P \"1\"","recoveryMetadata":{"targetHardwareId":"h","packageKey":7,"packageSource":"cloud","operationTraceId":"old"}})",
           R"(bind|--instance-id|i|--manufacturer|Ravlo|--product|P "1"|--recovery-metadata|)"
           R"({"operationTraceId":"TRACE","packageKey":7,"packageSource":"cloud","targetHardwareId":"h"}|ELEVATED)",
           R"({"event":"driver_install","hardware_id":"h","instance_id":"i","outcome":"ok","package_source":"cloud","trace_id":"TRACE"})"},
          {"driver_helper_bind", R"({"instanceId":"i","recoveryMetadata":[1]})",
           "bind|--instance-id|i|--manufacturer|Ravlo|--product|MurelM0|--recovery-metadata|[1]",
           R"({"event":"driver_install","instance_id":"i","outcome":"ok","trace_id":"TRACE"})"},
          {"driver_helper_restore", R"({"stateFile":"s","dryRun":true,"elevated":true})",
           "restore|--state-file|s|--dry-run"},
          {"driver_helper_restore", R"({"stateFile":"s","elevated":true})",
           "restore|--state-file|s|ELEVATED",
           R"({"code":"state_missing","event":"driver_restore","outcome":"fail","trace_id":"TRACE"})"},
          {"driver_cleanup_temp_drivers",
           R"({"oemInf":["a","b"],"all":true,"purgeState":true,"dryRun":true})",
           "cleanup|--oem-inf|a|--oem-inf|b|--all|--purge-state|--dry-run"},
          {"driver_cleanup_temp_drivers", "{}", "cleanup|ELEVATED",
           R"({"event":"temp_driver_cleanup","outcome":"ok","trace_id":"TRACE"})"}}) {
    SCOPED_TRACE(expected.command_line);
    const Json reply = app.ok(expected.command, args(expected.record));

    // The set-up step asks the helper for its status at some time of its own.
    std::vector<std::vector<std::string>> calls = helper.calls();
    std::erase(calls, std::vector<std::string>{"status"});
    std::vector<std::string> call = calls.back();
    EXPECT_EQ(reply["ok"], call.at(0) != "restore");
    ASSERT_EQ(call.at(1), "--trace-id");
    const std::string trace_id = call.at(2);
    call.erase(call.begin() + 1, call.begin() + 3);
    std::string line = join(call, "|");
    if (const size_t at = line.find("--response-file|"); at != std::string::npos) {
      line.replace(at, std::string::npos, "ELEVATED");
    }
    if (const size_t at = line.find(trace_id); at != std::string::npos) {
      line.replace(at, trace_id.size(), "TRACE");
    }
    EXPECT_EQ(line, expected.command_line);

    const std::vector<std::string> journal = journal_lines(installation, trace_id);
    ASSERT_EQ(journal.size(), expected.journal_line != nullptr ? ++journalled : journalled);
    if (expected.journal_line != nullptr) {
      EXPECT_EQ(journal.back(), expected.journal_line);
    }
  }
}

TEST(DriverVerbs, AMissingHelperIsAnsweredAndJournalled) {
  const Installation installation;
  HeadlessApp app(installation);

  const Json reply = app.ok("driver_helper_restore", args(R"(["state.json"])"));
  EXPECT_EQ(reply["error"]["code"], "helper_not_found");
  EXPECT_THAT(
      journal_lines(installation, reply["trace_id"].text()),
      ElementsAre(
          R"({"code":"helper_not_found","event":"driver_restore","outcome":"fail","trace_id":"TRACE"})"));
}

class DriverPlan : public testing::Test {
 protected:
  using Environment = std::vector<std::pair<std::string, std::string>>;

  explicit DriverPlan(const Environment& environment = {})
      : environment_set_(set_environment(installation, environment)) {}

  static std::string package_with(std::string catalog, const std::string& manifest = "{}") {
    return std::string(
        text_of(must(write_zip({{"a.inf", R"(USB\VID_18D1&PID_4EE7&MI_01 DeviceInterfaceGUIDs)"},
                                {"a.cat", std::move(catalog)},
                                {"manifest.json", manifest}}))));
  }

  CommandResult resolve(const Json& for_dossier) {
    return app.call("driver_resolve_install_plan",
                    Json::object({{"args", Json::array({"i", for_dossier, "oem7.inf", "en"})}}));
  }

  // The service promises the catalog "catalog".
  void offer(std::string package) {
    const Json record = Json::object({{"downloadUrl", cloud.host("package", std::move(package))},
                                      {"catSha256", sha256_hex(bytes_of("catalog"))},
                                      {"signatureStatus", "signed"},
                                      {"expiresInSeconds", 60}});
    cloud.on(kLookup, json_reply(Json::object({{"status", "hit"}, {"driverPackage", record}})));
  }

  Path staging() const {
    return *installation.root().folders().local_root / "Murel" / "driver-helper" / "packages";
  }

  static constexpr const char* kLookup = "POST /driver-packages/lookup";
  const Json dossier = json(
      R"({"target":{"hardware_id":" usb\\vid_18d1&pid_4ee7&mi_01"},"selected_interface":{"current_service":"mtp"}})");
  const std::string key = driver_package_key(dossier);
  Installation installation;

 private:
  static bool set_environment(Installation& installation, const Environment& environment) {
    for (const auto& [name, value] : environment) {
      installation.set_env(name, value);
    }
    return true;
  }

  const bool environment_set_;

 protected:
  AppCloud cloud{installation};
  HeadlessApp app{installation};
};

// Its downloads give up after a second without a byte, or three seconds below any usable rate.
class ImpatientDriverPlan : public DriverPlan {
 protected:
  ImpatientDriverPlan()
      : DriverPlan({{"MUREL_DOWNLOAD_IDLE_SECONDS", "1"}, {"MUREL_DOWNLOAD_SLOW_SECONDS", "3"}}) {}
};

TEST_F(DriverPlan, IsPendingThenFromTheCloudThenFromTheCache) {
  app.ok("session_ensure", args(R"(["en"])"));
  cloud.on_json(kLookup, R"({"status":"queued","requestId":"r"})");
  const std::string id = R"("usb\\vid_18d1&pid_4ee7&mi_01")";
  EXPECT_EQ(
      must(resolve(dossier)).dump(),
      fmt::format(
          R"({{"source":"server_pending","packageKey":"{0}","targetHardwareId":{1},)"
          R"("interface":{{"instanceId":"i","hardwareId":{1},"currentService":"mtp","currentInf":"oem7.inf"}},)"
          R"("recoveryPoint":{{"instanceId":"i","hardwareId":{1},"originalService":"mtp","originalInf":"oem7.inf","originalDriverState":"needs_winusb_binding"}},)"
          R"("verification":{{"infSha256":"skipped","catSha256":"skipped","packageSha256":"skipped","hardwareIdMatch":"skipped","authenticode":"skipped","passed":true}},)"
          R"("requestId":"r","dryRun":true,"ready":false}})",
          key, id));
  EXPECT_EQ(cloud.last(kLookup).json()["dossier"], dossier);
  const auto journal_line = [&](const char* event) {
    return fmt::format(
        R"({{"event":"{}","hardware_id":{},"instance_id":"i","outcome":"ok","package_key":"{}","package_source":"server_pending"}})",
        event, id, key);
  };
  EXPECT_THAT(journal_lines(installation),
              ElementsAre(journal_line("driver_lookup"), journal_line("package_verify")));

  const char* const subscribe = "POST /driver-packages/notify/subscribe";
  cloud.on_json(subscribe, R"({"status":"noted","other":1})");
  EXPECT_EQ(app.ok("driver_subscribe_notification", args(R"(["k","r","a@b.invalid","en"])")).dump(),
            R"({"status":"noted"})");
  EXPECT_EQ(
      cloud.last(subscribe).body,
      R"({"packageKey":"k","requestId":"r","email":"a@b.invalid","language":"en","deviceLabel":""})");

  const Path cached =
      *installation.root().folders().program_data / "Murel" / "driver-cache" / key / "package.zip";
  installation.root().write(cached, package_with("catalog", R"({"cat_sha256":"wrong"})"));
  const std::string package = package_with("catalog");
  offer(package);
  const Json from_cloud = must(resolve(dossier));
  EXPECT_THAT(from_cloud.dump(),
              HasSubstr(R"("signatureStatus":"signed","expiresInSeconds":60,"packageZipPath")"));
  EXPECT_EQ(from_cloud["source"], "cloud");
  EXPECT_EQ(from_cloud["ready"], true);
  EXPECT_EQ(from_cloud["packageZipPath"], to_app_path(staging() / key / "package.zip"));
  EXPECT_EQ(must(read_file(staging() / key / "package.zip")), package);

  installation.root().write(cached, package_with("catalog", R"({"signature_status":"attested"})"));
  const Json from_cache = must(resolve(dossier));
  EXPECT_EQ(from_cache["source"], "cache");
  EXPECT_EQ(from_cache["signatureStatus"], "attested");
  EXPECT_EQ(from_cache["packageZipPath"], to_app_path(cached));
  EXPECT_EQ(cloud.requests(kLookup).size(), 2U);
}

TEST_F(DriverPlan, ATamperedTruncatedOrBombPackageIsNeverStaged) {
  const std::string bomb = std::string(
      text_of(must(write_zip({{"a.inf", R"(USB\VID_18D1&PID_4EE7&MI_01 DeviceInterfaceGUIDs)" +
                                            std::string(64 * 1024 * 1024, ' ')},
                              {"a.cat", "catalog"}}))));
  for (const std::string& package :
       {package_with("tampered"), package_with("catalog").substr(0, 200), bomb}) {
    offer(package);
    EXPECT_EQ(error_of(resolve(dossier))["code"], "driver_package_verification_failed");
  }
  EXPECT_FALSE(path_exists(staging()));
  EXPECT_EQ(
      journal_lines(installation).back(),
      R"({"code":"driver_package_verification_failed","event":"driver_lookup","instance_id":"i","outcome":"fail"})");
}

TEST_F(DriverPlan, NeedsOneExactTargetAWholeOfferAndAPlaceToStage) {
  cloud.on_json(kLookup, R"({"status":"hit"})");
  for (const auto& [id, scope, code] : std::vector<std::tuple<const char*, Json, const char*>>{
           {R"(USB\VID_18D1&PID_4EE7)", "device", "driver_lookup_malformed"},
           {R"(USB\VID_18D1&PID_4EE7)", nullptr, "driver_no_interface_target"},
           {R"(USB\VID_18D1&PID_4EE7)", "Device", "driver_no_interface_target"},
           {R"(USB\VID_18D1&PID_4EE7&MI_01)", "device", "driver_no_interface_target"},
           {R"(USB\VID_18D1&PID_4EE7&MI_01&REV_1)", "interface", "driver_no_interface_target"},
           {R"(USB\VID_18G1&PID_4EE7&MI_01)", "interface", "driver_no_interface_target"}}) {
    const Json target = Json::object({{"hardware_id", id}, {"match_scope", scope}});
    EXPECT_EQ(error_of(resolve(Json::object({{"target", target}})))["code"], code) << target;
  }
  cloud.on_json(kLookup, R"({"status":"hit","driverPackage":{}})");
  EXPECT_EQ(error_of(resolve(dossier))["code"], "driver_package_no_url");

  installation.root().write(staging(), "a file in the folder's place");
  offer(package_with("catalog"));
  EXPECT_EQ(error_of(resolve(dossier))["code"], "driver_package_stage_failed");
}

TEST_F(DriverPlan, PackagesThatTrickleLeaveEveryOtherCommandAnswering) {
  offer(package_with("catalog"));
  // A byte every 300 ms: never idle, and far too slow to end within the test.
  cloud.on("GET /storage/package", {.body = std::string(100'000, 'x'), .byte_pause = 300ms});
  // More than all the workers that tasks share.
  constexpr int kResolves = 131;
  for (int i = 0; i < kResolves; ++i) {
    app.send("driver_resolve_install_plan",
             Json::object({{"args", Json::array({"i", dossier, "oem7.inf", "en"})}}));
  }
  EXPECT_TRUE(eventually([&] { return !cloud.requests("GET /storage/package").empty(); }));

  const Instant start = steady_now();
  EXPECT_TRUE(app.call("firmware_available").has_value());
  fmt::print("firmware_available answered in {:.0f} ms beside {} package downloads, {} begun\n",
             as_millis(steady_now() - start), kResolves,
             cloud.requests("GET /storage/package").size());
  // Closed by the player: the end of the input would give each download its time.
  app.send("plugin:window|close");
  EXPECT_EQ(app.wait_for_exit(), 0);
}

TEST_F(ImpatientDriverPlan, APackageThatTricklesFailsWithItsReason) {
  using enum WireReply::Trickle;
  struct Case {
    WireReply reply;
    const char* code;
    const char* reason;
  };
  const char* const idle = "no byte moved for 1 s";
  offer(package_with("catalog"));
  for (const auto& [reply, code, reason] : std::vector<Case>{
           {{.byte_pause = 300ms, .trickle = header_lines}, "basemap_download_failed", idle},
           {{.byte_pause = 300ms, .trickle = interim_replies}, "basemap_download_failed", idle},
           {{.body = std::string(1000, 'x'), .byte_pause = 300ms},
            "network_error",
            "it fell 3 s behind 1024 bytes a second"}}) {
    cloud.on("GET /storage/package", reply);
    const Instant start = steady_now();
    const Json error = error_of(resolve(dossier));
    fmt::print("a package download that trickles failed after {:.1f} s: {}\n",
               as_seconds(steady_now() - start), reason);
    EXPECT_EQ(error["code"], code);
    EXPECT_EQ(error["developerMessage"], reason);
  }
}

}  // namespace
}  // namespace murel::test
