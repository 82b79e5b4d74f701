#include <regex>

#include "app/cursor_link/cursor_context.h"
#include "base/text.h"
#include "tests/cursor_link/link_fixture.h"
#include "tests/support/basics/captured_log.h"

namespace murel::test {
namespace {

using testing::Each;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::SizeIs;

class PhoneReports : public LinkFixture {
 protected:
  std::vector<std::string> reports() const {
    std::vector<std::string> texts;
    for (const Json& payload : events.payloads(kReportEvent)) {
      texts.push_back(payload.dump());
    }
    return texts;
  }

  CompanionApp& phone = paired_phone();
};

TEST_F(PhoneReports, EveryDisplayStateIsAcknowledgedButOnlyASoundNewerOneIsKept) {
  const auto padded = [](size_t size) {
    const std::string start = R"({"topologyEpoch":9,"pad":")";
    return start + std::string(size - start.size() - 2, 'x') + "\"}";
  };
  phone.say(R"(DSTATE - +007 {"topologyEpoch":3, "a":1})");
  for (const std::string& rest : std::vector<std::string>{
           R"(7 {"topologyEpoch":4})", R"(6 {"topologyEpoch":4})", R"(8 {"topologyEpoch":3.0})",
           "8 {", "8 " + padded(6145), "8", "4294967296 {}",
           R"(8 {"topologyEpoch":4,"a":)" + std::string(127, '[') + std::string(127, ']') + "}"}) {
    phone.say("DSTATE - " + rest);
  }
  EXPECT_THAT(phone.take_lines(), ElementsAre("DSACK 7", "DSACK 7", "DSACK 6", "DSACK 8", "DSACK 8",
                                              "DSACK 8", "DSACK 8"));
  EXPECT_THAT(reports(), ElementsAre(R"({"kind":"displayState","topologyEpoch":3,)"
                                     R"("state":{"a":1,"topologyEpoch":3}})"));

  // An app that has restarted counts from the start.
  phone.hello();
  phone.say("DSTATE - 0 " + padded(6144));
  EXPECT_EQ(link.record()->phone.display.value().topology_epoch, 9U);
}

TEST_F(PhoneReports, APhoneThatFloodsDisplayStatesGetsOnlyAFewIntoTheLog) {
  constexpr int kDisplayStates = 1'000;
  constexpr size_t kBudget = size_t{24} * 1024;
  const CapturedLog captured;
  const Instant start = steady_now();
  for (int seq = 1; seq <= kDisplayStates; ++seq) {
    phone.say(fmt::format(R"(DSTATE - {} {{"topologyEpoch":{}}})", seq, seq));
  }
  const auto windows = static_cast<size_t>(1 + (steady_now() - start) / 10s);
  EXPECT_EQ(link.record()->phone.display.value().topology_epoch, 1'000U);
  EXPECT_THAT(reports(), SizeIs(kDisplayStates));
  // The count of the rest now, rather than when the window ends.
  link.display_log_rate.tell_if_window_ended(steady_now() + 1h);

  int logged = 0;
  size_t logged_bytes = 0;
  int left_out = 0;
  const std::regex count(R"(left out (\d+) log lines caused by the phone's display reports)");
  const std::string text = captured.text();
  for (const std::string_view piece : split(text, '\n')) {
    const std::string line(piece);
    std::smatch found;
    if (const size_t at = line.find("display DSTATE accepted"); at != std::string::npos) {
      ++logged;
      logged_bytes += line.size() - at;
    } else if (std::regex_search(line, found, count)) {
      left_out += std::stoi(found[1].str());
    }
  }
  EXPECT_LE(logged_bytes, windows * kBudget);
  EXPECT_GT(logged, 0);
  EXPECT_EQ(logged + left_out, kDisplayStates);
}

class Unreachable final : public DatagramSender {
  Result<> send_to(const Endpoint& /*target*/, ByteView /*bytes*/,
                   WhenFull /*when_full*/) override {
    return fail("network unreachable");
  }
};

TEST_F(PhoneReports, RepliesThatCannotBeSentAreLoggedWithinABudget) {
  constexpr int kLines = 50;
  const CapturedLog captured;
  Unreachable nowhere;
  const uint16_t port = link.record()->peer->lan_path->source.address().port;
  for (int seq = 1; seq <= kLines; ++seq) {
    state.handle_datagram(bytes_of(fmt::format(R"(DSTATE - {} {{"topologyEpoch":1}})", seq)),
                          {nowhere, {"192.168.1.20", port}});
  }
  link.failed_reply_log_rate.tell_if_window_ended(steady_now() + 1h);
  const std::string text = captured.text();
  const std::regex failed(
      R"(WARN murel_lib::cursor_link: reply to lan\(192\.168\.1\.20:\d+\) could not be sent )"
      R"(line=DSACK error=network unreachable)");
  const auto logged =
      std::distance(std::sregex_iterator(text.begin(), text.end(), failed), std::sregex_iterator());
  EXPECT_GT(logged, 0);
  EXPECT_LE(logged, 5);
  EXPECT_THAT(text, HasSubstr(fmt::format("left out {} log lines caused by the phone link's "
                                          "replies that could not be sent",
                                          kLines - logged)));
}

TEST_F(PhoneReports, RotationDeviceAndDirtyNoticesReachThePage) {
  for (const char* line : {"ROT - 90 2400 1080 more", "ROT - 90 2400 1080", "ROT - 90 -1 1080",
                           "DSDIRTY x display changed\treason=rotation", R"(DEV - {"api":34})"}) {
    phone.say(line);
  }
  phone.describe_itself();
  EXPECT_THAT(
      reports(),
      ElementsAre(R"({"kind":"rot","surfaceRotation":90,"wPx":2400,"hPx":1080})",
                  R"({"kind":"displayDirty","reason":"displaychangedreason=rotation"})",
                  R"({"kind":"device","fingerprint":{"manufacturer":"Maker","brand":"Brand",)"
                  R"("device":"board","model":"T1","natW":1080,"natH":2400,"density":2.75,)"
                  R"("api":34}})",
                  HasSubstr("displayState")));
  EXPECT_EQ(link.record()->phone.device_document["abi"], "arm64");
  EXPECT_THAT(log(), HasSubstr("rx DEV malformed from lan(192.168.1.20:5000)\n"));
}

TEST_F(PhoneReports, ThePhonesLogLinesCannotForgeOthers) {
  phone.say("LOG - hello\nworld");
  phone.say("LOG2 - s1 5 100 -3 early");
  link.record()->cal_session = CalSession{.id = "s1"};
  phone.say("LOG2 - s1 5 100 -3 hi there");
  phone.say("LOG2 - s1 5  100 -3 hi");
  EXPECT_THAT(
      log(),
      testing::EndsWith(
          "[VUZoz] [APP] legacyLog hello\\nworld\n"
          "[VUZoz] stale LOG2 ignored from lan(192.168.1.20:5000): sid=s1 seq=5 active=None\n"
          "[VUZoz] [APP] appSeq=5 appMonoMs=100 appSessionMs=-3 hi there\n"
          "[VUZoz] malformed LOG2 from lan(192.168.1.20:5000): s1 5  100 -3 hi\n"));
}

TEST_F(PhoneReports, ACursorContextIsRepeatedUntilThePhoneConfirmsItAnew) {
  const CursorContext context{{12, 3, -1}, "mirror", 0.5, 0, 1080, 2400};
  EXPECT_TRUE(must(send_cursor_context(link, context)));
  phone.set_silent(true);
  const Instant start = clock.now();
  EXPECT_FALSE(must(send_cursor_context(link, context)));
  EXPECT_EQ(clock.now() - start, 1940ms);
  EXPECT_THAT(
      phone.take_lines(),
      testing::AllOf(SizeIs(1 + 5),
                     Each("CURSOR_CONTEXT 12 3 mirror -1 0.50 0.00 1080.00 2400.00 content_v1")));

  link.go_offline(SwitchReason::none);
  EXPECT_EQ(error_of(send_cursor_context(link, context)), "no_peer");
}

TEST_F(PhoneReports, CalibrationReportsAreAcknowledgedAndPassedOnOnce) {
  link.record()->cal_session = CalSession{.id = "s"};
  const std::string keyed =
      "target=portrait w=1 w=2 h=3 rot=90 capW=4 capH=5 displayId=-1 real=6x7";
  for (const std::string& rest : std::vector<std::string>{
           "S 0 ERROR wrong session", "s 1 ERROR timeout waited 3s", "s 1 ERROR again", "s 2 PING",
           "s 3 RAW_TEST_READY a 1 2 3 4 5 6 7", "s 4 RAW_TEST_READY a 1 2 3 4 5 6",
           "s 5 RAW_TEST_HIT a 0 -1 2 3 4 1e400 0.5 nan 7 8 9",
           "s 6 RAW_TEST_READY2 win=0,0,1,2,3 " + keyed,
           "s 7 RAW_TEST_GEOM win=0,0,1,x,2 res=x degraded=none,,gpu " + keyed}) {
    phone.say("CAL " + rest);
  }
  EXPECT_THAT(phone.take_lines(), ElementsAre("ACK s 1", "ACK s 1", "ACK s 2", "ACK s 3", "ACK s 4",
                                              "ACK s 5", "ACK s 6", "ACK s 7"));
  EXPECT_THAT(
      reports(),
      ElementsAre(
          R"({"kind":"rawTestError","sessionId":"s","code":"timeout","diagnostics":"waited 3s",)"
          R"("raw":"timeout waited 3s"})",
          R"({"kind":"rawTestReady","sessionId":"s","target":"a","wPx":1,"hPx":2,"rotation":3,)"
          R"("capW":4,"capH":5,"displayId":6,"raw":"a 1 2 3 4 5 6","readySeq":4})",
          R"({"kind":"rawTestHit","sessionId":"s","target":"a","actionMasked":0,"deviceId":-1,)"
          R"("source":2,"toolType":3,"pointerCount":4,"rawX":null,"rawY":0.5,"x":null,"y":7.0,)"
          R"("eventTimeMs":8,"downTimeMs":9})",
          testing::StartsWith(
              R"({"kind":"rawTestGeom","sessionId":"s","target":"portrait","wPx":2,"hPx":3,)"
              R"("rotation":90,"capW":4,"capH":5,"displayId":-1,"windowBounds":[0.0,0.0,1.0,2.0],)"
              R"("realMetrics":[6,7],"selectedSource":"unknown","resourceOrientation":0,)"
              R"("degraded":["gpu"],"raw":)")));
  EXPECT_THAT(log(), HasSubstr("rx CAL RAW_TEST_READY malformed args='a 1 2 3 4 5 6 7'"));
}

}  // namespace
}  // namespace murel::test
