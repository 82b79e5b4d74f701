#include <gmock/gmock.h>

#include "base/numbers.h"
#include "base/text.h"
#include "pal/web_socket.h"
#include "tests/support/basics/hand_web_socket.h"
#include "tests/support/board/bridge_board.h"
#include "tests/support/engine_player/profiles.h"
#include "tests/support/headless/headless_app.h"

namespace murel::test {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::MatchesRegex;

Json one_tap_profile() {
  return profile_of("{'mappingType':'Tap','shortcut':['KEYCODE_A'],'position':[50,62.5]}");
}

Json key_a(bool down) {
  return Json::object({{"keyName", "KEYCODE_A"}, {"source", "keyboard"}, {"down", down}});
}

void start_with_one_tap(HeadlessApp& app) {
  app.ok("runtime_engine_start");
  app.ok("runtime_engine_load", Json::object({{"payload", one_tap_profile()}}));
}

TEST(Engine, RefusesWhatItCannotUse) {
  const Installation installation;
  HeadlessApp app(installation);
  const std::vector<std::array<std::string_view, 3>> refusals{
      {"wheel", "{'deltaY':1}", "engine_not_running"},
      {"key", "{'keyName':'','source':'Mouse','down':true}", "engine_bad_source: Mouse"},
      {"cursor_tap", "{'kind':'tap','x':0,'y':0}", "engine_bad_tap_kind: tap"},
      {"release", "{'scope':'All'}", "engine_bad_release_scope: All"},
      {"set_orientation", "{'orientation':'Portrait'}", "engine_bad_orientation: Portrait"},
      {"load", "{'payload':{'activeSceneId':5}}",
       "engine_bad_payload: invalid type: integer `5`, expected a string"},
      {"load", "{'payload':{'config':{'scenes':[true]}}}",
       "engine_bad_payload: invalid type: boolean `true`, expected struct Scene"},
      {"set_transform", "{'matrix':[1,2,3,4,5]}",
       "invalid args `matrix` for command `runtime_engine_set_transform`: "
       "invalid length 5, expected an array of length 6"},
  };
  for (const auto& [command, payload, error] : refusals) {
    EXPECT_EQ(app.error(fmt::format("runtime_engine_{}", command), loose_json(payload)), error);
  }
  app.ok("runtime_engine_stop");
  app.ok("runtime_engine_set_io_log", loose_json("{'enabled':true}"));
  app.ok("runtime_engine_trace_event", loose_json("{'kind':'page','fields':null}"));
}

TEST(Engine, TracesWhatGoesInAndComesOut) {
  const Installation installation;
  HeadlessApp app(installation);
  start_with_one_tap(app);
  app.events().next("murel://engine-recoil");
  app.ok("runtime_engine_set_io_log", loose_json("{'enabled':true}"));
  app.ok("runtime_engine_set_orientation", loose_json("{'orientation':'landscapeLeft'}"));
  app.ok("runtime_engine_key", key_a(true));
  app.ok("runtime_engine_set_transform", loose_json("{'matrix':[0,0,100,0,0,0]}"));
  app.ok("runtime_engine_release", loose_json("{'scope':'contacts_repress'}"));
  app.ok("runtime_engine_set_transform", loose_json("{'matrix':null}"));
  app.ok("runtime_engine_release", loose_json("{'scope':'keyboard'}"));
  app.ok("runtime_engine_wheel", loose_json("{'deltaY':-100}"));
  app.ok("runtime_engine_cursor_pos", loose_json("{'x':1,'y':2.5}"));
  app.ok("runtime_engine_trace_event", loose_json("{'kind':'page','fields':{'dir':'x','n':1}}"));
  app.ok("runtime_engine_cursor_tap", loose_json("{'kind':'down','x':0,'y':100}"));
  app.ok("runtime_engine_stop");

  std::vector<Json> lines =
      read_json_lines(list_files(installation.app_data() / "io-trace").at(0).path);
  EXPECT_EQ(lines.at(0)["note"], "Murel input→touch trace (PC key/mouse in, pad touch out)");
  EXPECT_EQ(lines.at(1)["profile"], one_tap_profile());
  std::string records;
  for (Json& line : std::span(lines).subspan(2)) {
    EXPECT_TRUE(line["t"].as_double());
    line.erase("t");
    records += line.dump() + '\n';
  }
  EXPECT_EQ(records, R"({"dir":"in","down":true,"key":"KEYCODE_A","kind":"key","src":"keyboard"}
{"count":1,"dir":"out","id":0,"kind":"touch","tip":true,"x":12288,"xPct":37.5011,"y":16384,"yPct":50.0015}
{"count":0,"dir":"out","id":0,"kind":"touch","tip":false,"x":32767,"xPct":100.0,"y":0,"yPct":0.0}
{"count":1,"dir":"out","id":0,"kind":"touch","tip":true,"x":32767,"xPct":100.0,"y":0,"yPct":0.0}
{"dir":"evt","kind":"engine_release_repress","rearmed":1}
{"dir":"in","kind":"release","scope":"keyboard"}
{"count":0,"dir":"out","id":0,"kind":"touch","tip":false,"x":12288,"xPct":37.5011,"y":16384,"yPct":50.0015}
{"deltaY":-100.0,"dir":"in","kind":"wheel"}
{"dir":"in","kind":"cursorPos","x":1.0,"y":2.5}
{"dir":"x","kind":"page","n":1}
{"dir":"in","kind":"cursorTap","tap":"down","x":0.0,"y":100.0}
{"count":1,"dir":"out","id":0,"kind":"touch","tip":true,"x":0,"xPct":0.0,"y":0,"yPct":0.0}
)");
  // The last lift is the stop's own.
  for (const bool touching : {true, false, true, false, true, false}) {
    const Event event = app.events().next("murel://engine-touch-active");
    EXPECT_EQ(event.payload, touching);
    EXPECT_EQ(event.window, "mapping");
  }
}

Endpoint endpoint_of(const Json& stream) {
  const std::string_view port = split(split(stream["url"].text(), ':').at(2), '/').at(0);
  return {kLoopbackAddress, parse_integer<uint16_t>(port).value()};
}

WebSocket connect(const Json& stream, WebSocket::MessageKind kind, std::string_view first_message) {
  WebSocket client = must(WebSocket::connect(endpoint_of(stream), "/trails", patience()));
  must(client.send(kind, first_message, patience()));
  return client;
}

WebSocket attach(HeadlessApp& app, const Json& stream, int generation) {
  WebSocket client = connect(stream, WebSocket::MessageKind::text, stream["token"].text());
  EXPECT_TRUE(eventually([&] {
    return contains(app.log(), fmt::format("client connected generation={}", generation));
  }));
  return client;
}

// Answers its endpoint.
Json start_trails(HeadlessApp& app) {
  start_with_one_tap(app);
  app.ok("runtime_engine_set_trails", loose_json("{'enabled':true}"));
  return app.ok("runtime_engine_trail_stream");
}

std::string next_fingers(WebSocket& client) {
  return json(must(client.read(patience())).bytes)["fingers"].dump();
}

TEST(Engine, StreamsItsFingersToTheNewestClientWithTheToken) {
  const Installation installation;
  HeadlessApp app(installation);
  const Json stream = start_trails(app);
  EXPECT_THAT(
      stream.dump(),
      MatchesRegex(R"(\{"url":"ws://127\.0\.0\.1:[0-9]+/trails","token":"[0-9a-f]{32}"\})"));
  EXPECT_EQ(app.ok("runtime_engine_trail_stream"), stream);

  WebSocket first = attach(app, stream, 1);
  EXPECT_FALSE(connect(stream, WebSocket::MessageKind::text, "guess").read(patience()));
  WebSocket flooding = must(WebSocket::connect(endpoint_of(stream), "/trails", patience()));
  EXPECT_FALSE(flooding.send(WebSocket::MessageKind::text, std::string(1 << 20, 'x'), patience()) &&
               flooding.read(patience()));
  EXPECT_FALSE(
      connect(stream, WebSocket::MessageKind::binary, stream["token"].text()).read(patience()));
  app.ok("runtime_engine_key", key_a(true));
  EXPECT_EQ(next_fingers(first), "[[0.0,1.0,50.0,62.5]]");

  const TcpStream silent = must(TcpStream::connect(endpoint_of(stream), patience()));
  WebSocket second = attach(app, stream, 2);
  EXPECT_EQ(error_of(first.read(patience())).kind, NetError::Kind::closed);
  app.ok("runtime_engine_key", key_a(false));
  EXPECT_EQ(next_fingers(second), "[]");

  EXPECT_EQ(app.exit(), 0);
  std::vector<Json> sent;
  for (const Json& line :
       read_json_lines(list_files(installation.app_data() / "runtime-perf").at(0).path)) {
    sent.push_back(line["metrics"]["engine.trails.sent"]["count"]);
  }
  EXPECT_THAT(sent, ElementsAre(nullptr, 1, 1));
}

TEST(Engine, AClientThatKeepsSendingStillGetsItsFramesAndHoldsUpNoExit) {
  const Installation installation;
  HeadlessApp app(installation);
  const Json stream = start_trails(app);
  HandWebSocket client = HandWebSocket::connect(endpoint_of(stream), "/trails");
  client.send(HandWebSocket::Opcode::text, stream["token"].text());
  ASSERT_TRUE(eventually([&] { return contains(app.log(), "client connected generation=1"); }));
  std::string burst;
  for (int i = 0; i < 10'000; ++i) {
    burst += HandWebSocket::frame(HandWebSocket::Opcode::text, "x");
  }
  // Until the application has gone.
  Thread flood = Thread::start_essential("flood", [&] {
    while (client.write(burst, kNever)) {
    }
  });

  const Path perf_logs = installation.app_data() / "runtime-perf";
  const auto frames_sent = [&] {
    uint64_t sent = 0;
    for (const FileInfo& file : list_files(perf_logs)) {
      for (const Json& line : read_json_lines(file.path)) {
        sent += line["metrics"]["engine.trails.sent"]["count"].as_u64().value_or(0);
      }
    }
    return sent;
  };
  bool down = false;
  EXPECT_TRUE(eventually([&] {
    app.ok("runtime_engine_key", key_a(down = !down));
    return frames_sent() >= 10;
  }));
  EXPECT_EQ(app.exit(), 0);
  flood.stop_and_join();
}

TEST(Engine, AnExitDuringPlayLeavesNoThreadRunning) {
  const Installation installation;
  BridgeBoard board;
  HeadlessApp app(installation);
  board.start_session(app);
  start_with_one_tap(app);
  app.ok("runtime_engine_set_io_log", loose_json("{'enabled':true}"));
  app.ok("runtime_engine_set_trails", loose_json("{'enabled':true}"));
  const Json stream = app.ok("runtime_engine_trail_stream");
  WebSocket watching = attach(app, stream, 1);
  const TcpStream silent = must(TcpStream::connect(endpoint_of(stream), patience()));
  app.ok("runtime_engine_key", key_a(true));
  ASSERT_TRUE(eventually([&] { return !board.fingers_down().empty(); }));

  EXPECT_EQ(app.exit(), 0);
  EXPECT_THAT(installation.log_file_text(), EndsWith("exit: every thread has ended\n"));
  // The lift was written before the exit; the board may not have read it yet.
  EXPECT_TRUE(eventually([&] { return board.fingers_down().empty(); }));
}

}  // namespace
}  // namespace murel::test
