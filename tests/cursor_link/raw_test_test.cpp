#include <cmath>

#include "tests/cursor_link/link_fixture.h"

namespace murel::test {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;

class RawTouchTest : public LinkFixture {
 protected:
  RawTouchTest() {
    hid.start("page",
              [this](ByteView report) { reports.emplace_back(report.begin(), report.end()); });
  }

  std::string begin() { return must(test.begin({})).session_id.value(); }

  CompanionApp& phone = paired_phone();
  RawTest& test = state.raw_test;
  std::vector<Bytes> reports;
};

class ControlListener : public RawTouchTest {
 protected:
  TcpStream connect() const {
    return must(TcpStream::connect({kLoopbackAddress, port}, patience()));
  }

  std::string ask(const std::string& request) const {
    TcpStream stream = connect();
    must(stream.write(request + "\r\n", patience()));
    std::string reply;
    while (const NetResult<std::string> more = stream.read_some(4096, patience())) {
      reply += *more;
    }
    return reply;
  }

  const uint16_t port = must(state.raw_test_control.start(0));
};

TEST_F(RawTouchTest, TurnsThePhoneTapsAndLeavesALog) {
  phone.describe_itself();
  const std::string id = begin();
  const Path log_file = path_from_text(test.status().log_path.value());
  EXPECT_THAT(state.open_files(), ElementsAre(log_file));
  EXPECT_THAT(path_text(log_file), EndsWith("-" + id.substr(0, 8) + ".log"));
  must(test.set_orientation("landscape"));
  clock.advance(1234ms);
  must(test.tap(100, 0));
  must(test.end());

  EXPECT_EQ(phone.next_line("CAL " + id), " 0 BEGIN mirror_raw_test");
  EXPECT_EQ(phone.next_line("CAL " + id), " 1 SET_ROTATION landscape");
  EXPECT_EQ(phone.next_line("CAL " + id), " 2 END raw_test_closed");
  EXPECT_THAT(reports, ElementsAre(Bytes{1, 0, 255, 127, 0, 0, 0, 0, 0, 0, 1},
                                   Bytes{0, 0, 255, 127, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(hid.is_running());
  EXPECT_THAT(state.open_files(), IsEmpty());
  const std::string written = must(read_file(log_file));
  EXPECT_THAT(written, HasSubstr(R"(+000000ms [ PC] DEV raw={"abi":"arm64",)"));
  EXPECT_THAT(written, HasSubstr(" +001269ms [ PC] raw inject UP target=landscape bPct=100,0 "
                                 "logical=32767,0 epoch=2 captureDisplayId=0 readySeq=1 "
                                 "pointIndex=18446744073709551615 "
                                 "report=[0, 0, 255, 127, 0, 0, 0, 0, 0, 0, 0]\n"));
  EXPECT_THAT(written, EndsWith("[ PC] === session end ===\n"));
}

TEST_F(RawTouchTest, RefusesWhatItCannotDo) {
  EXPECT_EQ(error_of(test.set_orientation("portraitInverted")), "raw_test_orientation_invalid");
  EXPECT_EQ(error_of(test.set_orientation("portrait")), "raw_test_not_active");
  EXPECT_EQ(error_of(test.tap(100.0001, 0)), "raw_test_point_invalid");
  EXPECT_EQ(error_of(test.tap(0, NAN)), "raw_test_point_invalid");
  EXPECT_EQ(error_of(test.tap(0, 0)), "raw_test_not_active");
  must(test.end());
  EXPECT_EQ(error_of(test.begin({.self_test = true})), "mapping_run_active");
  hid.shutdown();
  EXPECT_EQ(error_of(test.begin({.self_test = true})), "self_test_hid_not_owned");
  hid.start("mapping-self-test", {});
  EXPECT_EQ(error_of(test.begin({.self_test = true})), "display_state_unavailable");
  EXPECT_THAT(phone.take_lines(), IsEmpty());

  begin();
  EXPECT_EQ(error_of(test.begin({})), "raw_test_already_active");
  EXPECT_EQ(error_of(state.self_test.start_sweep()), "raw_test_not_active");
  must(link.unpair());
  EXPECT_FALSE(hid.is_running());
  EXPECT_EQ(error_of(test.begin({})), "no_peer");
}

TEST_F(RawTouchTest, ASelfTestAsksForTheDesktopDisplay) {
  hid.start("mapping-self-test", {});
  phone.say(R"(DSTATE - 1 {"topologyEpoch":1,"topologyKind":"desktop","targetDisplayId":4})");
  must(test.begin({.self_test = true}));
  EXPECT_THAT(phone.next_line("CAL "), EndsWith("BEGIN mirror_raw_test self_test_v2 displayId=4"));
}

TEST_F(RawTouchTest, APhoneThatDoesNotAnswerLeavesNoSessionBehind) {
  phone.set_silent(true);
  const Instant start = clock.now();
  EXPECT_EQ(error_of(test.begin({})), "app_timeout");
  EXPECT_EQ(clock.now() - start, 5800ms);
  const std::vector<std::string> copies = phone.take_lines();
  EXPECT_EQ(copies, std::vector(6, copies.at(0)));
  EXPECT_TRUE(hid.is_running());

  phone.set_silent(false);
  begin();
  phone.set_silent(true);
  EXPECT_EQ(error_of(test.set_orientation("landscape")), "app_timeout");
  EXPECT_EQ(test.status().orientation, RawTestOrientation::portrait);
  EXPECT_EQ(error_of(test.end()), "app_timeout");
  EXPECT_FALSE(test.session());
  EXPECT_FALSE(hid.is_running());
}

TEST_F(RawTouchTest, WhatIsLeftOfAnEarlierSessionDoesNotTouchTheNext) {
  const std::string earlier = begin();
  must(test.end());
  hid.start("page", {});
  const std::string current = begin();
  phone.take_lines();

  EXPECT_EQ(error_of(test.inject(earlier, 50, 50, 0)), "raw_test_not_active");
  EXPECT_EQ(error_of(test.request_rotation(earlier, RawTestOrientation::landscape)),
            "raw_test_not_active");
  must(test.end_session(earlier));
  phone.say("ACK " + earlier + " 1");
  EXPECT_THAT(phone.take_lines(), IsEmpty());
  EXPECT_THAT(link.record()->cal_session.value().acked, ElementsAre(0));
  EXPECT_EQ(test.status().session_id, current);
  EXPECT_TRUE(hid.is_running());
}

TEST_F(ControlListener, DrivesARunningTest) {
  EXPECT_EQ(ask("STATUS"), R"({"error":null,"ok":true,"status":{"active":false,"logPath":null,)"
                           R"("orientation":null,"sessionId":null}})"
                           "\n");
  begin();
  const std::pair<const char*, Json> cases[] = {{"START", "raw_test_enable_in_diagnostics_first"},
                                                {"", "raw_test_control_command_invalid"},
                                                {"tap 1 2", "raw_test_control_command_invalid"},
                                                {"TAP 1", "raw_test_control_command_invalid"},
                                                {"TAP one 2", "raw_test_point_invalid"},
                                                {"TAP 150 50", "raw_test_point_invalid"},
                                                {" TAP  50 50.5", nullptr}};
  for (const auto& [request, error] : cases) {
    EXPECT_EQ(json(ask(request))["error"], error) << request;
  }
  EXPECT_EQ(json(ask("ORIENTATION landscape"))["status"]["orientation"], "landscape");
  EXPECT_EQ(json(ask("STOP"))["status"]["active"], false);
  state.shut_down();
  EXPECT_EQ(reports.size(), 2U);
}

TEST_F(ControlListener, AClientThatDribblesBytesDoesNotHoldIt) {
  TcpStream slow = connect();
  const Thread dribbler = must(Thread::start("dribbler", [&] {
    while (slow.write(" ", patience()) && this_thread::sleep_for(100ms)) {
    }
  }));
  EXPECT_THAT(ask("STATUS"), HasSubstr(R"("ok":true)"));

  RawTestControl second(test, link.log);
  EXPECT_THAT(error_of(second.start(port)), testing::StartsWith("raw_test_control_bind_failed: "));
}

}  // namespace
}  // namespace murel::test
