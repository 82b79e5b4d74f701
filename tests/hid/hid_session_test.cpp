#include "app/hid/hid_session.h"

#include <gmock/gmock.h>

#include "base/numbers.h"
#include "tests/support/basics/hand_web_socket.h"
#include "tests/support/basics/manual_clock.h"
#include "tests/support/basics/recorded_events.h"
#include "tests/support/board/memory_line.h"
#include "tests/support/usb_phone/fake_usb_bus.h"

namespace murel::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;
using enum HidDeviceKind;

constexpr const char* kAccessory = "bus-001/addr-001/port-1";
const HidSessionStartArgs kOverBridge{.devices = {touch}, .transport = {"COM5"}};

class Recorder final : public HidSessionRecorder {
 public:
  void diag_session_start(std::string_view transport,
                          const std::optional<std::string>& port) override {
    while_starting();
    calls += fmt::format("start {} {};", transport, port.value_or("-"));
  }
  void diag_session_stop() override {
    calls += "stop;";
    while_stopping();
  }

  std::string calls;
  std::function<void()> while_starting = [] {};
  std::function<void()> while_stopping = [] {};
};

class Session : public testing::Test {
 protected:
  Session() { session.set_recorder(recorder); }

  Result<> send(const BoardTouch& contact) {
    return session.send_report(HidReportKind::touch, contact.report());
  }
  Json next_failure() { return events.next("murel://hid-session").payload; }

  FakeUsb usb;
  UsbPhone& phone = usb.plug({.pid = 0x2D01});
  UsbBackend backend{usb.bus(), fake_device_nodes()};
  std::mutex usb_lock;
  ManualClock clock;
  MemoryLine line;
  SimulatedBoard& board = line.board();
  SerialDiagnostics diagnostics;
  SerialLinkState links{diagnostics, line.opener()};
  RecordedEvents events;
  RuntimePerfLog perf_log{std::nullopt};
  std::atomic<bool> active = false;
  Recorder recorder;
  HidSessionState session{{events, {backend, usb_lock, clock}, links, perf_log, active}};
};

TEST_F(Session, RegistersEachDeviceOnceWithItsDescriptorAndRemovesThemAtTheEnd) {
  must(session.start({kAccessory, {touch, keyboard, touch, mouse}, {}, false, "self-test"}));
  EXPECT_EQ(error_of(session.start(kOverBridge)), "session_already_running");
  EXPECT_TRUE(active && session.owner_is("self-test") && !session.owner_is("Self-Test"));
  must(send({true, 1, 2, 3, 1}));
  EXPECT_TRUE(session.shutdown());
  EXPECT_FALSE(session.shutdown() || session.is_running() || active);
  session.stop();

  EXPECT_EQ(recorder.calls, "start aoa -;stop;stop;");
  EXPECT_THAT(
      phone.requests(),
      ElementsAre("54 3 80",
                  "56 3 0 050d0904a1010922a10209421500250175019501810295078103095175089501810205"
                  "010930150027ff7f00007520950181020931150027ff7f0000752095018102c0050d09"
                  "542510750895018102c0",
                  "54 1 63",
                  "56 1 0 05010906a101050719e029e71500250175019508810275089501810105081901290575"
                  "019505910275039501910105071900296515002565750895068100c0",
                  "54 2 67",
                  "56 2 0 05010902a1010901a10005091901290515002501950575018102950175038101050109"
                  "30093109381581257f750895038106050c0a38021581257f750895018106c0c0",
                  "57 3 0 0101020000000300000001", "55 3 0", "55 1 0", "55 2 0"));
}

TEST_F(Session, AFailedStartLeavesNothingBehind) {
  usb.plug({.open_error = -5});
  phone.script(56, {0, kUsbTimeout});
  line.set_plugged(false);
  const std::vector<std::pair<HidSessionStartArgs, std::string>> cases{
      {{.transport = {"COM5"}}, "no_devices_requested"},
      {kOverBridge, "serial_open_failed"},
      {{"nowhere", {touch}}, "device_not_found"},
      {{"bus-001/addr-002/port-2", {touch}}, "hid_open_failed_winusb_not_bound"},
      {{kAccessory, {keyboard, mouse, touch}}, "hid_register_failed"},
  };
  for (const auto& [args, error] : cases) {
    EXPECT_EQ(error_of(session.start(args)), error);
  }
  EXPECT_THAT(phone.registered(), IsEmpty());
  EXPECT_FALSE(session.is_running() || active);
  EXPECT_EQ(recorder.calls, "");
}

TEST_F(Session, AUsbErrorEndsTheWorkerAndTheSessionStaysUntilItIsStopped) {
  const std::vector<std::tuple<int, std::string, std::string>> cases{
      {kUsbNoDevice, "runtime_device_lost", "[NoDevice]: NoDevice (native_code=Some(-4))"},
      {kUsbTimeout, "hid_send_failed", "[Timeout]: Timeout (native_code=Some(-7))"},
      {kUsbIo, "hid_send_failed", "[Io]: Io (native_code=Some(-1))"},
  };
  for (const auto& [error, code, text] : cases) {
    phone.script(57, {error, error, error, error, error});
    must(session.start({kAccessory, {touch}}));
    must(send({true, 0, 0, 0, 1}));
    EXPECT_EQ(next_failure(),
              Json::object({{"code", code}, {"message", "accessory 3: usb error " + text}}));
    EXPECT_EQ(error_of(send({})), "session_not_running");
    EXPECT_TRUE(session.is_running() && !active);
    session.stop();
  }
}

TEST_F(Session, ALinkThatGoesWhileNothingIsSentEndsTheSessionAtOnce) {
  const auto failed_write = [&](const OsError& error) {
    return [&, error] {
      line.script_writes({fail(error)});
      ignore_error(links.current()->request_line("PING"), "the write is meant to fail");
    };
  };
  const OsError refused{1};
  const std::vector<std::tuple<std::function<void()>, std::string, std::string>> cases{
      {failed_write(port_gone_error()), "runtime_device_lost",
       "serial write: " + port_gone_error().text()},
      {failed_write(refused), "hid_send_failed", "serial write: " + refused.text()},
      {[&] { line.set_plugged(false); }, "runtime_device_lost", "serial link lost"},
  };
  const BoardTouch down{true, 0, 1, 1, 1};
  const BoardTouch lift{false, 0, 1, 1, 0};
  size_t touches = 0;
  for (const auto& [break_link, code, message] : cases) {
    must(session.start(kOverBridge));
    must(send(down));
    // The next link lifts first what the last one could not.
    board.await_touches(touches += touches == 0 ? 1 : 2);
    break_link();
    EXPECT_EQ(next_failure(), Json::object({{"code", code}, {"message", message}}));
    EXPECT_EQ(error_of(send({})), "session_not_running");
    EXPECT_TRUE(session.is_running() && !active);
    session.stop();
  }
  EXPECT_THAT(board.touches(), ElementsAre(down, lift, down, lift, down));
}

TEST_F(Session, APassingUsbErrorIsMendedByRegisteringAnew) {
  must(session.start({kAccessory, {touch}}));
  phone.script(57, {kUsbIo, -5, kUsbIo});
  must(send({true, 0, 0, 0, 1}));
  must(send({false, 0, 0, 0, 0}));
  ASSERT_TRUE(eventually([&] { return diagnostics.counters().total(Egress::touch_edge) == 2; }));

  const auto down = StartsWith("57 3 0 01");
  EXPECT_THAT(phone.requests(),
              ElementsAre("54 3 80", StartsWith("56"), down, down, down, "55 3 0", "54 3 80",
                          StartsWith("56"), down, StartsWith("57 3 0 00")));
  EXPECT_THAT(events.all(), IsEmpty());
}

TEST_F(Session, TheBridgeIsSentLiftsOnlyForWhatIsStillDown) {
  must(session.start(kOverBridge));
  must(send({true, 3, 1, 1, 1}));
  must(send({false, 3, 1, 1, 0}));
  session.stop();
  must(session.start(kOverBridge));
  must(send({true, 9, 2, 2, 1}));
  must(send({true, 9, 3, 3, 1}));
  session.stop();

  EXPECT_THAT(board.await_touches(5),
              ElementsAre(BoardTouch{true, 3, 1, 1, 1}, BoardTouch{false, 3, 1, 1, 0},
                          BoardTouch{true, 9, 2, 2, 1}, BoardTouch{true, 9, 3, 3, 1},
                          BoardTouch{false, 9, 3, 3, 0}));
}

TEST_F(Session, TheBridgeIsSentALiftForEveryContactIdThatIsDown) {
  must(session.start(kOverBridge));
  for (int id = 0; id < 256; ++id) {
    must(send({true, static_cast<uint8_t>(id), 1, 2, 1}));
  }
  session.stop();
  const std::vector<BoardTouch> touches = board.await_touches(512);
  EXPECT_EQ(touches.back(), (BoardTouch{false, 255, 1, 2, 0}));
  EXPECT_THAT(board.fingers_down(), IsEmpty());
}

TEST_F(Session, ATouchReportSaysOneContactWhileAnyIsDownOverEitherTransport) {
  const std::vector<BoardTouch> touches{{true, 0, 1, 1, 1},
                                        {true, 1, 2, 2, 2},
                                        {true, 2, 3, 3, 3},
                                        {true, 1, 4, 4, 3},
                                        {false, 0, 1, 1, 2},
                                        // A sender that counts only its own contacts.
                                        {false, 1, 4, 4, 0},
                                        // One beyond the ten is down as much as any.
                                        {true, 12, 9, 9, 1},
                                        {false, 2, 3, 3, 0}};
  for (const HidSessionStartArgs& args : {HidSessionStartArgs{kAccessory, {touch}}, kOverBridge}) {
    must(session.start(args));
    for (const BoardTouch& touch : touches) {
      must(send(touch));
    }
    // One contact is still down, and the bridge is sent its lift.
    session.stop();
  }

  std::vector<uint8_t> over_accessory;
  for (const std::string& request : phone.requests()) {
    if (request.starts_with("57 3 0 ")) {
      over_accessory.push_back(from_hex(request.substr(7)).value().back());
    }
  }
  EXPECT_THAT(over_accessory, ElementsAre(1, 1, 1, 1, 1, 1, 1, 1));
  std::vector<uint8_t> over_bridge;
  for (const BoardTouch& touch : board.await_touches(9)) {
    over_bridge.push_back(touch.count);
  }
  EXPECT_THAT(over_bridge, ElementsAre(1, 1, 1, 1, 1, 1, 1, 1, 0));
}

TEST_F(Session, AStopDoesNotWaitForAStalledPortAndItsLiftFollowsLater) {
  must(session.start(kOverBridge));
  line.stall(true);
  must(send({true, 0, 1, 1, 1}));
  session.stop();
  line.stall(false);
  EXPECT_THAT(board.await_touches(2),
              ElementsAre(BoardTouch{true, 0, 1, 1, 1}, BoardTouch{false, 0, 1, 1, 0}));
}

TEST_F(Session, AStartWaitsForAStopInProgressAndAReportDoesNot) {
  must(session.start(kOverBridge));
  Thread starter;
  recorder.while_stopping = [&] {
    starter = Thread::start_essential("starter", [&] { must(session.start(kOverBridge)); });
    EXPECT_FALSE(eventually([&] { return session.is_running(); }, 50ms));
    EXPECT_EQ(error_of(send({})), "session_not_running");
  };
  session.stop();
  starter.join();
  EXPECT_TRUE(active);
  EXPECT_EQ(recorder.calls, "start serial COM5;stop;start serial COM5;");
}

TEST_F(Session, ARequestedShutdownWaitsForNothingAndStillLiftsWhatIsDown) {
  Queue<bool> stopped;
  recorder.while_stopping = [&] { stopped.push(true); };
  must(session.start(kOverBridge));
  must(send({true, 5, 2, 2, 1}));
  session.request_shutdown();
  EXPECT_THAT(board.await_touches(2),
              ElementsAre(BoardTouch{true, 5, 2, 2, 1}, BoardTouch{false, 5, 2, 2, 0}));
  ASSERT_TRUE(stopped.pop(patience()));
  EXPECT_FALSE(session.is_running() || active);

  // A start still opening its transport holds the lifecycle; the request must not wait for it,
  // and the session that it opens is stopped.
  Queue<bool> opening;
  Queue<bool> opened;
  std::atomic<bool> requested = false;
  recorder.while_starting = [&] {
    opening.push(true);
    (void)opened.pop(patience());
    EXPECT_TRUE(requested) << "the request waited for the start";
  };
  Thread starter = Thread::start_essential("starter", [&] { must(session.start(kOverBridge)); });
  ASSERT_TRUE(opening.pop(patience()));
  session.request_shutdown();
  requested = true;
  opened.push(true);
  starter.join();
  ASSERT_TRUE(stopped.pop(patience()));
  EXPECT_FALSE(session.is_running() || active);
  EXPECT_EQ(recorder.calls, "start serial COM5;stop;start serial COM5;stop;");

  // A session asked for after the request is not the request's.
  recorder.while_starting = [] {};
  session.request_shutdown();
  must(session.start(kOverBridge));
  EXPECT_FALSE(eventually([&] { return !session.is_running(); }, 50ms));
}

TEST(SessionArgs, TheTransportIsATaggedObjectOrArray) {
  const auto read = [](std::string_view transport) {
    const auto args = from_json_text<HidSessionStartArgs>(
        fmt::format(R"(["x",["touch"]{}])", transport), RecordForms::object_or_array);
    return args ? args->transport.serial_port.value_or("aoa") : args.error();
  };
  EXPECT_EQ(read(""), "aoa");
  EXPECT_EQ(read(R"(,{"kind":"aoa","port":5})"), "aoa");
  EXPECT_EQ(read(R"(,["serial","COM5"])"), "COM5");
  EXPECT_EQ(read(R"(,{"kind":"serial"})"), "missing field `port`");
  EXPECT_EQ(read(",null"), "invalid type: null, expected internally tagged enum TransportChoice");
  EXPECT_THAT(read(R"(,{"kind":"usb"})"), HasSubstr("unknown variant `usb`"));
}

class Stream : public Session {
 protected:
  using Kind = WebSocket::MessageKind;

  Endpoint server() const {
    const std::string_view port = std::string_view(endpoint.url).substr(15);
    return {kLoopbackAddress, parse_integer<uint16_t>(port.substr(0, port.find('/'))).value()};
  }
  WebSocket connect(std::string_view first_message, Kind kind = Kind::text) {
    WebSocket client = must(WebSocket::connect(server(), "/any", patience()));
    ignore_error(client.send(kind, first_message, patience()),
                 "a server that turns the client away may close before it is sent");
    return client;
  }
  static void send_hex(WebSocket& client, std::string_view hex) {
    must(client.send(Kind::binary, text_of(from_hex(hex).value()), patience()));
  }

  const HidStreamEndpoint endpoint = must(session.start(kOverBridge));
};

TEST_F(Stream, RelaysFramesUntilABadOneAndThenServesTheNextClient) {
  EXPECT_EQ(endpoint.url, fmt::format("ws://{}/hid", server().text()));
  EXPECT_EQ(from_hex(endpoint.token).value().size(), 16U);
  const std::vector<std::string> bad_frames{"4b01",
                                            "4c0102050000000000",
                                            "4b0202050000000000",
                                            "4b0102060000000000",
                                            "4b0105050000000000",
                                            "4b0104080000000000000000"};
  for (const std::string& bad : bad_frames) {
    WebSocket client = connect(endpoint.token, Kind::binary);
    must(client.send(Kind::text, "ignored", patience()));
    send_hex(client, "4b0104050102030405");
    send_hex(client, bad);
    EXPECT_FALSE(client.read(patience()));
    EXPECT_EQ(next_failure()["code"], "hid_stream_bad_frame");
    EXPECT_EQ(next_failure()["message"], "HID stream disconnected");
  }
  EXPECT_EQ(board.await_reports(bad_frames.size()),
            std::vector(bad_frames.size(), BoardReport{5, {1, 2, 3, 4, 5}}));
}

TEST_F(Stream, AClientThatSendsACloseIsLetGoAlsoWhenItKeepsItsConnection) {
  using Opcode = HandWebSocket::Opcode;
  HandWebSocket lingering = HandWebSocket::connect(server(), "/hid");
  lingering.send(Opcode::text, endpoint.token);
  lingering.send(Opcode::binary, text_of(from_hex("4b0104050102030405").value()));
  lingering.send(Opcode::close, "");
  const std::vector<HandWebSocket::Frame> answer = must(lingering.read_until_closed(patience()));
  ASSERT_EQ(answer.size(), 1);
  EXPECT_EQ(answer[0].opcode, Opcode::close);
  const Json failure = next_failure();
  EXPECT_EQ(failure["code"], "hid_stream_disconnected");
  EXPECT_EQ(failure["message"], "HID stream disconnected");

  WebSocket next = connect(endpoint.token);
  send_hex(next, "4b0104050504030201");
  EXPECT_EQ(board.await_reports(2),
            (std::vector<BoardReport>{{5, {1, 2, 3, 4, 5}}, {5, {5, 4, 3, 2, 1}}}));
}

TEST_F(Stream, AClientWithoutTheTokenIsTurnedAwayAndHoldsNothingUp) {
  for (const std::string& first : {endpoint.token + "\n", std::string(100'000, 'x')}) {
    EXPECT_NE(error_of(connect(first).read(patience())).kind, NetError::Kind::timed_out);
  }
  // Never silent, and never done with its handshake.
  TcpStream dripping = must(TcpStream::connect(server(), patience()));
  must(dripping.write("GET / HTTP/1.1\r\nA: ", patience()));
  EXPECT_TRUE(eventually([&] { return !dripping.write("a", patience()); }));

  WebSocket client = connect(endpoint.token);
  send_hex(client, "4b01030b0100010000000200000001");
  board.await_touches(1);
  session.stop();
  EXPECT_NE(error_of(client.read(patience())).kind, NetError::Kind::timed_out);
  EXPECT_FALSE(board.await_touches(2).back().down);
  EXPECT_THAT(events.all(), IsEmpty());
}

}  // namespace
}  // namespace murel::test
