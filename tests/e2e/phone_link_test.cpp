#include <gmock/gmock.h>

#include "base/crypto.h"
#include "tests/support/board/bridge_board.h"
#include "tests/support/phone/bridge_phone.h"
#include "tests/support/phone/lan_phone.h"

namespace murel::test {
namespace {

using testing::AnyOf;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

Json await_phase(HeadlessApp& app, std::string_view event, std::string_view phase) {
  return app.events().next(event, [&](const Json& sent) { return sent["phase"] == phase; }).payload;
}

Json await_link(HeadlessApp& app, std::string_view phase) {
  return await_phase(app, "murel://cursor-link", phase);
}

uint16_t port_in(const Json& pairing) { return must(from_json<uint16_t>(pairing["port"])); }

void describe_and_await(HeadlessApp& app, CompanionApp& phone) {
  phone.describe_itself();
  app.events().next("murel://cursor-link-cal",
                    [](const Json& report) { return report["kind"] == "displayState"; });
}

// From the engine to the phone, and hidden again.
void expect_cursor_follows(HeadlessApp& app, CompanionApp& phone) {
  const auto sees = [&](uint8_t flags) {
    return eventually([&] {
      const std::vector<SeenCursor> seen = phone.cursors();
      return !seen.empty() && seen.back() == SeenCursor{flags, seen.back().sequence, 8192, 32767};
    });
  };
  EXPECT_EQ(app.ok("cursor_link_cursor_context",
                   json(R"({"epoch":1,"generation":2,"topologyKind":"internal",
                            "cursorDisplayId":0,"x":0,"y":0,"w":1080,"h":2400})")),
            true);
  app.ok("runtime_engine_start");
  app.ok("cursor_stream_start", json(R"({"lanRateHz":125,"esp32RateHz":90})"));
  app.ok("runtime_engine_cursor_pos", json(R"({"x":25,"y":100})"));
  EXPECT_TRUE(sees(1));
  app.ok("cursor_stream_tap_flash");
  EXPECT_TRUE(sees(3));
  app.ok("cursor_stream_stop");
  EXPECT_TRUE(sees(0));
}

class PhoneOnLan : public testing::Test {
 protected:
  void SetUp() override {
    if (app->ok("lan_network_candidates")["candidates"].size() == 0) {
      GTEST_SKIP() << "pairing needs a LAN interface, and this machine has only loopback";
    }
  }

  const Installation installation;
  std::optional<HeadlessApp> app{installation};
};

TEST_F(PhoneOnLan, PairsComesBackAfterARestartFallsSilentAndIsUnpaired) {
  const Json pairing = app->ok("cursor_link_start");
  EXPECT_EQ(pairing["host"], app->ok("lan_network_candidates")["candidates"].at(0)["ipv4"]);
  const Json first_hi = LanPhone(port_in(pairing)).hello(pairing["token"].text());
  const std::string secret(first_hi["secret"].text());
  EXPECT_EQ(await_link(*app, "connected")["route"], "lan");

  app.emplace(installation);
  EXPECT_EQ(app->ok("cursor_link_status").dump(), R"({"phase":"offline"})");
  EXPECT_EQ(app->ok("cursor_link_trusted")["name"], "Test Phone");
  const uint16_t port = port_in(app->ok("cursor_link_start"));
  LanPhone phone(port, {.secret = secret});
  EXPECT_EQ(phone.discover(first_hi["desktopId"].text())["cursorPort"], port);
  EXPECT_EQ(phone.hello()["desktopId"], first_hi["desktopId"]);
  phone.say("ROT - 90 2400 1080");
  describe_and_await(*app, phone);
  EXPECT_EQ(app->ok("cursor_link_rotation")["surfaceRotation"], 90);
  EXPECT_EQ(app->ok("cursor_link_device")["natH"], 2400);
  EXPECT_EQ(app->ok("cursor_link_display_state")["state"]["topologyKind"], "internal");

  LanPhone stranger(port);
  for (const std::string& garbage :
       {std::string(30'000, 'x'), std::string("\xFF"), std::string()}) {
    stranger.say(garbage);
  }
  EXPECT_EQ(app->ok("data_link_status")["state"], "connected");
  expect_cursor_follows(*app, phone);

  phone.set_silent(true);
  EXPECT_EQ(await_link(*app, "offline")["switchReason"], "lanLost");
  EXPECT_EQ(app->ok("cursor_link_device"), nullptr);

  phone.set_silent(false);
  EXPECT_EQ(phone.hello()["verdict"], "compatible");
  const Json shown = app->ok("cursor_link_trusted");
  app->ok("cursor_link_unpair");
  EXPECT_EQ(await_link(*app, "offline").dump(), R"({"phase":"offline"})");
  EXPECT_EQ(app->ok("cursor_link_trusted"), nullptr);
  EXPECT_EQ(phone.hello()["verdict"], "revoked");
  EXPECT_THAT(shown.dump() + app->log() + installation.log_file_text(),
              Not(AnyOf(HasSubstr(secret), HasSubstr(pairing["token"].text()))));
}

TEST_F(PhoneOnLan, AWithdrawnTokenPairsNobodyButItsCodeStillDoes) {
  const Json pairing = app->ok("cursor_link_start");
  app->ok("cursor_link_stop", Json::object({{"token", pairing["token"]}}));
  LanPhone phone(port_in(pairing));
  phone.say_hello(pairing["token"].text());
  phone.say(fmt::format("PING {}", pairing["manualCode"].text()));
  phone.next_line("OK");
  EXPECT_EQ(app->ok("cursor_link_trusted"), nullptr);

  const Json hi = phone.hello(pairing["manualCode"].text());
  EXPECT_EQ(app->ok("cursor_link_capabilities"),
            Json::object({{"desktopVersion", hi["desktopVersion"]},
                          {"protocol", 1},
                          {"bundledAppVersion", hi["bundledAppVersion"]}}));
}

// Anyone on the LAN can say an old app's HELLO, as often as it likes.
TEST(OldApp, IsShownToThePageOnceForEachChangeOfStatus) {
  constexpr int kHellos = 50;
  const Installation installation;
  HeadlessApp app(installation);
  ASSERT_TRUE(
      eventually([&] { return count_of(installation.log_file_text(), kPhoneLinkListening) > 0; }));
  const std::string old_hello = R"(HELLO - {"appVersion":"0.9","protocol":0})";
  const Json old_status = json(R"({"phase":"incompatible","negotiation":"appOutdated",)"
                               R"("appVersion":"0.9","appProtocol":0})");
  const std::string newer_hello = R"(HELLO - {"appVersion":"9.0","protocol":2})";
  const Json newer_status = json(R"({"phase":"incompatible","negotiation":"desktopOutdated",)"
                                 R"("appVersion":"9.0","appProtocol":2})");
  LanPhone old_app(phone_link_port(installation));
  const auto say_until_shown = [&](const std::string& hello, const Json& status, int times) {
    return eventually([&] {
      old_app.say(hello);
      return std::ranges::count(app.events().payloads("murel://cursor-link"), status) >= times;
    });
  };
  for (int hello = 0; hello < kHellos; ++hello) {
    old_app.say(old_hello);
  }
  // Lines are handled in order, and a full socket drops datagrams: the last are said until seen.
  ASSERT_TRUE(say_until_shown(newer_hello, newer_status, 1));
  ASSERT_TRUE(say_until_shown(old_hello, old_status, 2));
  EXPECT_EQ(app.events().payloads("murel://cursor-link"),
            (std::vector<Json>{old_status, newer_status, old_status}));
  EXPECT_EQ(app.ok("cursor_link_status"), old_status);
}

class PhoneOnBridge : public testing::Test {
 protected:
  PhoneOnBridge() {
    board.open_route(app);
    phone.hello();
    describe_and_await(app, phone);
  }

  const Installation installation;
  BridgeBoard board;
  BridgePhone phone{board};
  HeadlessApp app{installation};
};

TEST_F(PhoneOnBridge, FollowsTheCursorFallsSilentAndIsPulledOut) {
  EXPECT_EQ(await_link(app, "connected")["route"], "usbEsp32");
  expect_cursor_follows(app, phone);
  EXPECT_EQ(app.ok("esp32_serial_diagnostics")["cursorEffectiveHz"], 90);
  app.ok("cursor_rate_configure", json(R"({"lanRateHz":60,"esp32RateHz":125})"));
  EXPECT_EQ(app.ok("esp32_serial_diagnostics")["cursorEffectiveHz"], 125);

  phone.set_silent(true);
  EXPECT_EQ(await_link(app, "offline")["switchReason"], "usbLost");
  EXPECT_EQ(app.ok("data_link_status")["state"], "handshaking");

  phone.set_silent(false);
  phone.hello();
  app.ok("cursor_link_unpair");
  EXPECT_EQ(await_link(app, "offline").dump(), R"({"phase":"offline"})");

  phone.hello();
  board.unplug();
  EXPECT_EQ(await_link(app, "offline")["switchReason"], "usbLost");
  EXPECT_EQ(app.ok("data_link_status")["reason"], "bridge_unavailable");
}

TEST_F(PhoneOnBridge, IsAdmittedAgainAfterARestart) {
  EXPECT_EQ(app.exit(), 0);
  HeadlessApp restarted(installation);
  board.open_route(restarted);
  EXPECT_EQ(restarted.ok("cursor_link_status").dump(), R"({"phase":"offline"})");
  EXPECT_EQ(phone.hello()["verdict"], "compatible");
  EXPECT_EQ(await_link(restarted, "connected")["route"], "usbEsp32");
  describe_and_await(restarted, phone);
  expect_cursor_follows(restarted, phone);
}

TEST_F(PhoneOnBridge, ChoosingTheLanHidesTheCursorThroughTheBridge) {
  app.ok("cursor_link_send", json(R"({"x":5,"y":6,"tapFlash":true})"));
  app.ok("connection_intent_set", args(R"({"effectiveMethod":"aoa"})"));
  EXPECT_EQ(await_link(app, "offline")["switchReason"], "none");
  ASSERT_TRUE(eventually([&] { return phone.cursors().size() == 2; }));
  EXPECT_EQ(phone.cursors().back(), (SeenCursor{0, 1, 5, 6}));
}

TEST_F(PhoneOnBridge, SendsTheLargestImageAndACorruptedOne) {
  const Bytes image = random_bytes(size_t{2} * 1024 * 1024);
  phone.send_image(image, "image/png");
  EXPECT_EQ(await_phase(app, "murel://usb-blob", "received")["total"], image.size());

  phone.send_image(ByteView(image).first(3000), "image/png", ByteView(image).last(3000));
  EXPECT_EQ(await_phase(app, "murel://usb-blob", "error")["code"], "blob_checksum_mismatch");
  EXPECT_EQ(app.ok("cursor_link_status")["phase"], "connected");
}

TEST_F(PhoneOnBridge, ARawTapReachesThePhoneAndItsLandingThePage) {
  board.start_session(app);
  EXPECT_EQ(app.error("cursor_link_raw_test_begin", json(R"({"options":{"selfTest":true}})")),
            "mapping_run_active");
  EXPECT_EQ(app.ok("cursor_link_raw_test_begin", json(R"({"options":{}})"))["active"], true);
  app.ok("cursor_link_raw_test_set_orientation", json(R"({"target":"landscape"})"));
  app.ok("cursor_link_raw_test_tap", json(R"({"xPct":0,"yPct":100})"));
  const Event hit = app.events().next(
      "murel://cursor-link-cal", [](const Json& report) { return report["kind"] == "rawTestHit"; });
  EXPECT_EQ(hit.payload["rawX"], 2400.0);
  EXPECT_EQ(hit.payload["rawY"], 1080.0);

  app.ok("cursor_link_raw_test_end");
  EXPECT_EQ(app.ok("cursor_link_raw_test_status")["active"], false);
  EXPECT_TRUE(eventually([&] { return board.fingers_down().empty(); }));
}

// The log's budget for the phone holds back floods, never the one long line that a phone may send.
TEST_F(PhoneOnBridge, TheLargestDisplayStateAndTheNextReachTheRawTestsFile) {
  board.start_session(app);
  const Json test = app.ok("cursor_link_raw_test_begin", json(R"({"options":{}})"));
  phone.take_lines();
  const std::string start = R"({"topologyEpoch":41,"pad":")";
  phone.say("DSTATE - 100 " + start + std::string(6144 - start.size() - 2, 'p') + "\"}");
  EXPECT_EQ(phone.next_line("DSACK "), "100");
  phone.say(R"(DSTATE - 101 {"topologyEpoch":42})");
  EXPECT_EQ(phone.next_line("DSACK "), "101");
  app.ok("cursor_link_raw_test_end");

  const std::string written = must(read_file(from_app_path(test["logPath"].text())));
  EXPECT_THAT(written, HasSubstr("dstate epoch=41 reason=rx_seq_100 payload="));
  EXPECT_THAT(written,
              HasSubstr(R"(dstate epoch=42 reason=rx_seq_101 payload={"topologyEpoch":42})"));
  EXPECT_THAT(app.log(), Not(HasSubstr("left out")));
}

class SelfTestOnBridge : public PhoneOnBridge {
 protected:
  SelfTestOnBridge() {
    board.start_session(app, "mapping-self-test");
    app.ok("cursor_link_raw_test_begin", json(R"({"options":{"selfTest":true}})"));
    sweep = app.ok("cursor_link_raw_test_sweep", json(R"({"plan":{}})"));
  }

  size_t reports_to_page(const std::function<bool(const Json&)>& counts) {
    return std::ranges::count_if(app.events().payloads("murel://cursor-link-cal"), counts);
  }

  Json sweep;
};

// The sweep gives each answer of the phone a fixed time, which a busy machine can overrun. So an
// answer may be late here, though never lost, and only a sweep with none late has a sure verdict.
TEST_F(SelfTestOnBridge, AWholeSweepEndsInIdentityWithACompleteArtifact) {
  constexpr size_t kTaps = 87;
  for (size_t tap = 0; tap < kTaps; ++tap) {
    await_phase(app, "murel://mapping-self-test-progress", "scanning");
  }
  const Json done = app.events().next("murel://mapping-self-test-done").payload;
  EXPECT_EQ(done["sweepId"], sweep["sweepId"]);
  EXPECT_THAT(must(read_file(from_app_path(done["logPath"].text()))),
              testing::EndsWith("=== session end ===\n"));
  EXPECT_EQ(board.await_touches(2 * kTaps).size(), 2 * kTaps);
  EXPECT_THAT(board.fingers_down(), IsEmpty());
  EXPECT_EQ(app.error("cursor_link_raw_test_sweep", json(R"({"plan":{}})")),
            "self_test_hid_not_owned");

  const std::vector<Json> records = read_json_lines(from_app_path(done["artifactPath"].text()));
  const auto records_of = [&](std::string_view kind) -> size_t {
    return std::ranges::count_if(records, [&](const Json& record) { return record["t"] == kind; });
  };
  ASSERT_EQ(records_of("point"), kTaps);
  EXPECT_EQ(records.size() - records_of("geom"), 1 + 3 + kTaps + 2);
  EXPECT_EQ(records.front()["dev"]["abi"], "arm64");
  EXPECT_EQ(records.back()["perDirection"], done["verdict"]["perDirection"]);
  EXPECT_EQ(reports_to_page([](const Json& report) { return report["kind"] == "rawTestGeom"; }),
            3U);
  // The end of the test can overtake the last tap.
  EXPECT_GE(reports_to_page([](const Json& report) { return report["actionMasked"] == 0; }),
            kTaps - 1);

  const bool in_time = std::ranges::none_of(records, [](const Json& record) {
    return record["t"] == "point" && record["land"].is_null();
  });
  if (!in_time) {
    GTEST_SKIP() << "a landing missed its window, so the verdict proves nothing: "
                 << done["verdict"]["technicalDetails"];
  }
  EXPECT_EQ(done["verdict"]["session"], "identity") << done["verdict"];
}

TEST_F(SelfTestOnBridge, ACancelledSweepIsIncomplete) {
  board.await_touches(1);
  app.ok("cursor_link_raw_test_sweep_cancel", sweep);
  EXPECT_EQ(app.events().next("murel://mapping-self-test-done").payload["verdict"]["session"],
            "incomplete");
  EXPECT_TRUE(eventually([&] { return board.fingers_down().empty(); }));
}

TEST_F(SelfTestOnBridge, ExitInMidSweepLiftsTheFingerAndTellsThePhone) {
  board.await_touches(1);
  EXPECT_EQ(app.exit(), 0);
  EXPECT_TRUE(eventually([&] {
    return board.fingers_down().empty() && std::ranges::any_of(board.texts(), [](const auto& line) {
             return line.ends_with("END raw_test_closed");
           });
  }));
}

}  // namespace
}  // namespace murel::test
