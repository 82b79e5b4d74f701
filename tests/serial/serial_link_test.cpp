#include "app/serial/serial_link.h"

#include <gmock/gmock.h>

#include "app/serial/app_link_frame.h"
#include "app/serial/bridge_naming.h"
#include "app/serial/bridge_probe.h"
#include "app/serial/port_names.h"
#include "tests/support/basics/captured_log.h"
#include "tests/support/board/memory_line.h"

namespace murel::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// One letter for each item: h, r, c or t(ext).
WriterQueues queues_of(std::string_view items, size_t size = 1) {
  WriterQueues queues;
  for (const char letter : items) {
    WriterItem item{static_cast<WriterClass>(std::string_view("hrct").find(letter))};
    item.bytes.append(bytes_of(std::string(letter == 'h' ? 1 : size, letter)));
    queues.push(item);
  }
  return queues;
}

std::string next_batch(WriterQueues& queues, Duration waited = 0s) {
  WriteBatch batch;
  queues.take_batch(batch, Instant(waited));
  return std::string(text_of(batch.bytes.view()));
}

TEST(WriterQueues, ShareTheLineSoThatNoClassStarves) {
  const std::vector<std::tuple<std::string, Duration, std::string>> cases{
      {"hhhtt", 0ms, "hthth"}, {"hhhhhhhhhrc", 15ms, "hhhhchhhhrh"}, {"hhtcc", 16ms, "cchth"},
      {"rct", 0ms, "tcr"},     {"cccccccccc", 0ms, "cccccccc"},
  };
  for (const auto& [items, waited, order] : cases) {
    WriterQueues queues = queues_of(items);
    EXPECT_EQ(next_batch(queues, waited), order);
  }
}

TEST(WriterQueues, AFrameTooLargeToShareABatchGoesAloneInTheNext) {
  WriterQueues queues = queues_of("hhhhhhhhr", 258);
  EXPECT_EQ(next_batch(queues), "hhhh");
  EXPECT_EQ(next_batch(queues), std::string(258, 'r'));
  EXPECT_EQ(next_batch(queues), "hhhh");
}

class Link : public testing::Test {
 protected:
  SerialResult<> tap(uint8_t number) { return link->send_report(3, numbered(number).report()); }
  static BoardTouch numbered(uint8_t number) { return {number % 2 == 0, 0, number}; }
  Esp32ProbeResult probe(Duration timeout = kPatience) {
    return must(esp32_probe_port(links, "COM5", timeout));
  }

  MemoryLine line;
  SimulatedBoard& board = line.board();
  SerialDiagnostics diagnostics;
  SerialLinkState links{diagnostics, line.opener()};
  std::shared_ptr<SerialLink> link = must(links.open("COM5"));
};

TEST_F(Link, AStallFailsWhatIsWaitedForAndKeepsEveryReportInOrder) {
  line.stall(true);
  std::vector<BoardTouch> sent;
  for (uint8_t i = 0; i < 60; ++i) {
    must(tap(i));
    sent.push_back(numbered(i));
  }
  const SerialError stalled = error_of(link->request_line("PING"));
  EXPECT_EQ(stalled.kind, SerialError::Kind::timed_out);
  EXPECT_EQ(stalled.text, "overlapped serial write completed with zero bytes");
  line.stall(false);

  EXPECT_EQ(board.await_touches(sent.size()), sent);
  EXPECT_TRUE(link->alive());
}

TEST_F(Link, AWriteCutShortIsCarriedOnBeforeAnythingElse) {
  line.script_writes({2, 0, 5});
  must(tap(0));
  EXPECT_THAT(board.await_touches(1), ElementsAre(numbered(0)));

  line.script_writes({3});
  line.stall(true);
  must(tap(1));
  EXPECT_EQ(error_of(link->request_line("PING")).text,
            "overlapped serial write completed with zero bytes");
  line.stall(false);
  must(link->request_line("PING"));
  EXPECT_THAT(board.await_touches(2), ElementsAre(numbered(0), numbered(1)));
  EXPECT_THAT(board.commands(), ElementsAre("PING"));
  EXPECT_TRUE(link->alive());
}

TEST_F(Link, AFailedWriteIsReportedOnceAndTheNextLinkOnThePortEndsTheFrameThatItCut) {
  EXPECT_EQ(must(links.open("COM5")), link);
  const OsError refused{1};
  const auto cut_and_fail = [&](uint8_t number) {
    line.script_writes({0, 2, fail(refused)});
    must(tap(number));
    ASSERT_TRUE(eventually([&] { return !link->alive(); }));
  };
  cut_and_fail(0);
  EXPECT_EQ(error_of(tap(1)).text, refused.text());
  EXPECT_EQ(error_of(tap(2)).text, "serial writer stopped");
  EXPECT_EQ(links.for_port("COM5"), nullptr);
  EXPECT_THAT(board.touches(), IsEmpty());

  const std::shared_ptr<SerialLink> old = std::exchange(link, must(links.open("COM5")));
  EXPECT_NE(link, old);
  EXPECT_TRUE(link->alive());
  EXPECT_EQ(error_of(old->resume()), "serial_open_failed");
  must(tap(3));
  EXPECT_THAT(board.await_touches(2), ElementsAre(numbered(0), numbered(3)));

  // A flash starts the board anew: it waits for nothing of the frame that was cut before.
  cut_and_fail(4);
  links.reserve_for_flash("COM5");
  board.restart();
  links.end_flash_reservation();
  link = must(links.open("COM5"));
  must(tap(5));
  EXPECT_THAT(board.await_touches(3), ElementsAre(numbered(0), numbered(3), numbered(5)));
  EXPECT_THAT(board.commands(), IsEmpty());
}

TEST_F(Link, EndsAfterFiveFailedReads) {
  const CapturedLog log;
  line.set_plugged(false);
  ASSERT_TRUE(eventually([&] { return !link->alive(); }));
  EXPECT_THAT(log.text(), HasSubstr("serial link read failed (5): "));
  EXPECT_EQ(error_of(links.open("COM5")), "serial_open_failed");
  EXPECT_EQ(links.current(), nullptr);
}

TEST_F(Link, GivesThePortUpForFlashingAndComesBackClean) {
  probe();
  link->suspend_for_flash();
  EXPECT_FALSE(line.is_open());
  EXPECT_TRUE(link->port_released());
  EXPECT_EQ(links.for_port("COM5"), nullptr);
  must(tap(0));
  EXPECT_EQ(error_of(link->request_line("PING")).text, "serial link suspended");

  must(link->resume());
  must(link->resume());
  EXPECT_EQ(link->status().protocol(), std::nullopt);
  must(tap(2));
  EXPECT_THAT(board.await_touches(1), ElementsAre(numbered(2)));
  EXPECT_EQ(probe().status, Esp32HandshakeStatus::ready);
}

TEST_F(Link, APortReservedForAFlashOpensForNobodyUntilTheFlashEnds) {
  links.reserve_for_flash("COM5");
  link->suspend_for_flash();
  EXPECT_EQ(error_of(links.open("COM5")), "serial_open_failed");
  EXPECT_FALSE(line.is_open());
  // Left for the flasher to take back.
  EXPECT_EQ(links.current(), link);

  must(link->resume());
  EXPECT_EQ(must(links.open("COM5")), link);
  link->suspend_for_flash();
  links.end_flash_reservation();
  EXPECT_NE(must(links.open("COM5")), link);
}

TEST_F(Link, AFullQueueRefusesReportsButStillTakesTheLastLifts) {
  line.hold_writes(true);
  must(tap(0));
  ASSERT_TRUE(eventually([&] { return line.writes() == 1; }));
  for (int i = 0; i < 1024; ++i) {
    must(tap(0));
  }
  EXPECT_EQ(error_of(tap(0)).text, "serial write queue full");
  EXPECT_FALSE(link->writer().finish_reports(downlink_envelope(3, numbered(1).report()), {}));
  line.hold_writes(false);

  must(link->writer().finish_reports(DownlinkBytes{}, patience()));
  EXPECT_EQ(board.touches().size(), 1026U);
  EXPECT_EQ(board.touches().back(), numbered(1));
}

TEST_F(Link, CursorFramesTakeTheFastPathWhereTheFirmwareHasIt) {
  for (const uint32_t protocol : {3, 4}) {
    board.set_firmware({.protocol = protocol});
    probe();
    must(link->send_applink(app_link_encode_cursor_frame({})));
    ASSERT_TRUE(eventually([&] { return board.frames().size() == protocol - 2; }));
    EXPECT_EQ(board.frames().back().fast, protocol == 4);
  }
  must(link->send_applink(app_link_encode_frame({FrameType::blob_chunk, 0, Bytes(247)})));
  EXPECT_EQ(error_of(link->send_applink(Bytes(256))).text,
            "applink frame exceeds the 255 B downlink envelope");
}

TEST_F(Link, CountsAsFailedOnlyTheCursorFramesThatAFailedWriteCarried) {
  probe();
  line.hold_writes(true);
  const size_t writes = line.writes();
  must(tap(0));
  ASSERT_TRUE(eventually([&] { return line.writes() == writes + 1; }));
  for (int i = 0; i < 3; ++i) {
    must(link->send_applink(app_link_encode_cursor_frame({})));
  }
  line.script_writes({fail(OsError{1})});
  line.hold_writes(false);
  ASSERT_TRUE(eventually([&] { return !link->alive(); }));

  // Those still queued when the writer stopped were never written, so they failed no write.
  const CursorCensus census = diagnostics.census();
  EXPECT_EQ(census[Census::offered_writer], 3U);
  EXPECT_EQ(census[Census::failed], 0U);
  EXPECT_EQ(census[Census::completed_ok], 0U);
}

TEST_F(Link, ProbeJudgesTheFirmwareAndArmsWhatItCan) {
  using enum Esp32HandshakeStatus;
  const std::vector<std::tuple<Firmware, Esp32HandshakeStatus, bool, bool>> cases{
      {{.protocol = 0}, proto_mismatch, false, false},
      {{.protocol = 2, .hid_ready = false}, hid_not_ready, false, false},
      {{.protocol = 5}, ready, true, true},
  };
  for (const auto& [firmware, status, armed, outdated] : cases) {
    board.set_firmware(firmware);
    const Esp32ProbeResult result = probe();
    EXPECT_EQ(result.status, status);
    EXPECT_EQ(std::pair(result.supports_app_link, board.armed()), std::pair(armed, armed));
    EXPECT_EQ(result.desktop_outdated, outdated);
  }
  // What the board said earlier is no answer to this probe.
  board.set_firmware({.answers = {{"PING", ""}}});
  EXPECT_EQ(probe(10ms).status, no_handshake);
}

TEST_F(Link, ProbeAsksAgainUntilABootingBoardAnswers) {
  board.set_firmware({.answers = {{"PING", ""}}});
  const Thread boot = Thread::start_essential("boot", [&] {
    EXPECT_TRUE(eventually([&] { return !board.commands().empty(); }));
    board.set_firmware({});
  });
  EXPECT_EQ(probe().status, Esp32HandshakeStatus::ready);
}

TEST_F(Link, RenamingSaysHowFarItCame) {
  const std::string mac = "MAC:a1b2c3d4e5f6\n";
  const std::string set = "OK:NAME_SET\n";
  const NamingTimeouts patient{kPatience, kPatience};
  const std::vector<std::tuple<std::string, std::string, NamingTimeouts, std::string>> cases{
      {"PING", "", {10ms}, "esp32_name_probe_failed"},
      {"PING", mac + "MAC:?\nHANDSHAKE:murel-4\n", patient, "esp32_name_probe_failed"},
      {"PING", mac + "HANDSHAKE:murel-1\n", patient, "esp32_naming_unsupported"},
      {"SET_NAME", "ERR:NAME_STORE_FAILED\n", patient, "esp32_name_store_failed"},
      {"SET_NAME", set + "MAC:0000000000aa\n", patient, "esp32_name_verify_failed 0000000000AA"},
      {"SET_NAME", set + mac + "NAME:A|b\n", patient, "esp32_name_verify_failed b"},
      {"SET_NAME",
       set + "NAME:A|B\n" + mac + "HANDSHAKE:murel-4\nHID ready\n",
       {kPatience, 50ms},
       "esp32_name_reenum_timeout"},
  };
  for (const auto& [command, answer, timeouts, expected] : cases) {
    board.set_firmware({.answers = {{command, answer}}});
    NameWriteFailure failure = error_of(esp32_name_write(links, "COM5", {"A", "B"}, timeouts));
    failure.code += failure.actual_board_id ? " " + *failure.actual_board_id : "";
    failure.code += failure.actual_name ? " " + failure.actual_name->product : "";
    EXPECT_EQ(failure.code, expected);
  }
}

TEST(BridgeNames, AreTrimmedAndMustFitTheCommandLine) {
  EXPECT_EQ(esp32_name_normalize(" ", ""), (BridgeName{"", "Murel"}));
  EXPECT_EQ(esp32_name_normalize("", " a b "), (BridgeName{"", "a b"}));
  for (const char* product : {"", "a|b", "a\nPING", "é", "1234567890123456789012345"}) {
    EXPECT_EQ(esp32_name_normalize("Acme", product), std::nullopt) << product;
  }
}

TEST(PortNames, AreOnePortAsTheSystemReadsThem) {
  const SerialPortNameFacts windows{.case_blind = true};
  const auto opened_as = [](std::string name) {
    return SerialPortNameFacts{.case_blind = true, .system_name = std::move(name)};
  };
  const SerialPortNameFacts unknown{};
  const auto device = [](uint64_t number) { return SerialPortNameFacts{.device = number}; };
  const auto leads_to = [](std::string name, std::string object) {
    return SerialPortNameFacts{
        .case_blind = true, .system_name = std::move(name), .device_object = std::move(object)};
  };
  struct Case {
    std::string_view left;
    SerialPortNameFacts left_facts;
    std::string_view right;
    SerialPortNameFacts right_facts;
    bool same;
  };
  for (const Case& names : std::initializer_list<Case>{
           {"com3", windows, "COM3", windows, true},
           {"COM3", windows, "COM13", windows, false},
           {R"(\\?\com3)", opened_as("com3"), "COM3", opened_as("COM3"), true},
           {"//./COM3", opened_as("COM3"), "COM3", windows, true},
           {R"(\\.\COM3)", opened_as("COM3"), R"(\\.\COM13)", opened_as("COM13"), false},
           {"/dev/ttyUSB0", unknown, "/dev/TTYUSB0", unknown, false},
           {"/dev/serial/by-id/usb-1a86", device(0x880), "/dev/ttyUSB0", device(0x880), true},
           {"/dev/ttyUSB0", device(0x880), "/dev/ttyUSB1", device(0x881), false},
           // A name that leads to no device, as while a board restarts, is only itself.
           {"/dev/ttyUSB0", unknown, "/dev/ttyUSB0", device(0x880), true},
           {"/dev/serial/by-id/usb-1a86", unknown, "/dev/ttyUSB0", device(0x880), false},
           // The device's own name, and an alias of the port, open the port.
           {R"(\\.\GLOBALROOT\Device\VCP0)",
            leads_to(R"(GLOBALROOT\Device\VCP0)", R"(\Device\VCP0)"), "COM7",
            leads_to("COM7", R"(\device\vcp0)"), true},
           {"BOARD", leads_to("BOARD", R"(\Device\VCP0)"), "COM7",
            leads_to("COM7", R"(\Device\VCP0)"), true},
           {"COM7", leads_to("COM7", R"(\Device\VCP0)"), "COM8",
            leads_to("COM8", R"(\Device\VCP1)"), false},
           // One that leads nowhere now is known by its name.
           {"com7", leads_to("com7", ""), "COM7", leads_to("COM7", R"(\Device\VCP0)"), true},
       }) {
    EXPECT_EQ(is_same_port(names.left, names.left_facts, names.right, names.right_facts),
              names.same)
        << names.left << " " << names.right;
  }
}

}  // namespace
}  // namespace murel::test
