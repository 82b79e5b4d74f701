#include <gmock/gmock.h>

#include "app/serial/app_link_frame.h"
#include "app/serial/bridge_status.h"
#include "app/serial/uplink_splitter.h"
#include "base/overloaded.h"
#include "tests/support/basics/captured_log.h"
#include "tests/support/board/simulated_board.h"

namespace murel::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

std::string frame(uint8_t type, uint8_t flags, std::string_view payload) {
  return std::string(text_of(BoardFrame{type, flags, {payload.begin(), payload.end()}}.encoded()));
}

std::string damaged(std::string frame) {
  frame.back() ^= 1;
  return frame;
}

// Lines and frames alike, as text.
std::vector<std::string> feed(UplinkSplitter& splitter, std::string_view bytes, Instant now = {}) {
  std::vector<std::string> items;
  for (const UplinkItem& item : splitter.feed(bytes_of(bytes), now)) {
    const auto* const line = std::get_if<std::string>(&item);
    items.emplace_back(line != nullptr ? *line : text_of(std::get<Bytes>(item)));
  }
  return items;
}

TEST(Uplink, SeparatesLinesFromFramesHoweverTheBytesArrive) {
  const std::string good = frame(2, 0, "with\nend");
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
      {"OK\r\n\nHID ready\n", {"OK", "HID ready"}},
      {"lost\x07kept\n", {"kept"}},
      {std::string(4097, 'x') + "tail\n", {"tail"}},
      {"one " + good + "line\n", {good, "one line"}},
      {"lost" + damaged(good) + "kept\n", {"kept"}},
      {frame(2, 1, "flags") + frame(1, 3, "text") + frame(1, 4, "text"), {frame(1, 3, "text")}},
      // A length of 16705 is no frame's.
      {"\xA5\x5A??AA\n", {"Z??AA"}},
  };
  for (const auto& [bytes, expected] : cases) {
    UplinkSplitter splitter;
    EXPECT_EQ(feed(splitter, bytes), expected);
    std::vector<std::string> bytewise;
    for (const char byte : bytes) {
      std::ranges::move(feed(splitter, {&byte, 1}), std::back_inserter(bytewise));
    }
    EXPECT_EQ(bytewise, expected);
  }
}

TEST(Uplink, AFrameThatNeverEndsHoldsBackWhatFollowsForTwoSeconds) {
  UplinkSplitter splitter;
  const Instant start;
  EXPECT_THAT(feed(splitter, "\xA5\x5A\x01\x01\x01\x03OK\n", start), IsEmpty());
  EXPECT_THAT(feed(splitter, "ONE\n", start + 1999ms), IsEmpty());
  EXPECT_THAT(feed(splitter, "TWO\n", start + 2s), ElementsAre("OK", "ONE", "TWO"));
}

TEST(Frames, DecodingFindsEachGoodFrameAmongNoiseAndInsideBadOnes) {
  EXPECT_EQ(to_hex(app_link_encode_frame({FrameType::keepalive})), "a55a7f0000005b12");
  const std::string last = frame(0x12, 0, "last");
  const std::string stream = "noise\xA5\x5A\x01\x01\x01\x04" + frame(1, 1, "first") +
                             damaged(frame(2, 0, frame(0x55, 0, "inner"))) + "noise" + last[0];
  Bytes buffer(stream.begin(), stream.end());
  const auto next = [&] {
    const std::optional<AppLinkFrame> found = app_link_decode_frame(buffer);
    return found ? std::string(text_of(found->payload)) : "none";
  };

  EXPECT_THAT((std::vector{next(), next(), next()}), ElementsAre("first", "inner", "none"));
  EXPECT_THAT(buffer, ElementsAre(0xA5));
  append(buffer, bytes_of(last).subspan(1));
  EXPECT_EQ(next(), "last");
}

TEST(Frames, FramesBackToBackComeOutInTurnAndOnlyATextPartMayCarryFlags) {
  const std::string stream = frame(2, 1, "12345678") + frame(1, 1, "abcd") + frame(0x12, 0, "end");
  Bytes buffer(stream.begin(), stream.end());
  std::vector<std::pair<uint8_t, std::string>> found;
  while (const std::optional<AppLinkFrame> next = app_link_decode_frame(buffer)) {
    found.emplace_back(static_cast<uint8_t>(next->type), text_of(next->payload));
  }
  EXPECT_THAT(found, ElementsAre(std::pair(1, "abcd"), std::pair(0x12, "end")));
  EXPECT_THAT(buffer, IsEmpty());
}

std::string kind_of(std::string_view text) {
  using namespace bridge_line;
  return std::visit(
      Overloaded{
          [](const Handshake& line) { return fmt::format("handshake {}", line.protocol); },
          [](const Mac& line) { return "mac " + line.board_id.value_or("invalid"); },
          [](const Name& line) { return line.name.manufacturer + "/" + line.name.product; },
          [](const Version& line) { return "version " + line.text; },
          [](const NameError& line) { return std::string(line.code); },
          [](const HidStatus& line) { return fmt::format("ready {}", line.ready); },
          [](const NameSet&) { return std::string("set"); },
          [](const auto&) { return std::string("other"); },
      },
      serial_line_classify(text));
}

TEST(BridgeLines, AreClassifiedByTheFirstPrefixThatMatches) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {" HANDSHAKE:murel-+4 ", "handshake 4"},
      {"HANDSHAKE:murel-4294967296", "other"},
      {"HANDSHAKE:murel--4", "other"},
      {"MAC: a1b2c3d4e5f6", "mac A1B2C3D4E5F6"},
      {"MAC:a1b2c3d4e5fg", "mac invalid"},
      {"MAC:a1b2c3d4e5", "mac invalid"},
      {"NAME: Acme | Pad ", "Acme/Pad"},
      {"NAME:|Pad", "/Pad"},
      {"NAME:a|b|c", "other"},
      {"VER:1.2", "version 1.2"},
      {"VER:HID ready", "other"},
      {"VER:" + std::string(33, '1'), "other"},
      {"OK:NAME_SET  ", "set"},
      {"OK:NAME_SET!", "other"},
      {"ERR:LINE_TOO_LONG", "esp32_name_invalid"},
      {"ERR: NAME_STORE_FAILED", "esp32_name_store_failed"},
      {"ERR:", "esp32_name_write_failed"},
      {"[usb] HID Connected", "ready true"},
      {"HID Disconnected", "ready false"},
      {"Hid WAITING", "ready false"},
  };
  for (const auto& [line, kind] : cases) {
    EXPECT_EQ(kind_of(line), kind) << line;
  }
}

class Status : public testing::Test {
 protected:
  void hear(std::initializer_list<std::string_view> lines) {
    for (const std::string_view line : lines) {
      status.handle_line(line);
    }
  }

  SerialSwitches switches;
  BridgeStatus status{"COM5", switches};
};

TEST_F(Status, IdentityLinesCountOnlyOnceAHandshakeFollows) {
  hear({"MAC:0000000000aa", "NAME:A|B", "VER:1"});
  EXPECT_EQ(status.identity().board_id, std::nullopt);
  hear({"HANDSHAKE:murel-3", "HID ready", "OK:APPLINK", "LOAD:p50=1"});
  EXPECT_TRUE(status.app_link_armed());

  hear({"NAME:C|D", "MAC:broken", "VER:2", "HANDSHAKE:murel-4"});
  const BridgeIdentity identity = status.identity();
  EXPECT_EQ(identity.board_id, "0000000000AA");
  EXPECT_EQ(identity.name, (BridgeName{"A", "B"}));
  EXPECT_EQ(identity.firmware_version, "2");
  EXPECT_EQ(identity.hid_readiness, HidReadiness::unreported);
  EXPECT_FALSE(status.app_link_armed());
  EXPECT_FALSE(status.firmware_load());
}

TEST_F(Status, ThreeLossyWindowsHalveTheTouchRateAndThreeCleanOnesRestoreIt) {
  std::vector<uint32_t> rates;
  // The last total is lower: the firmware has restarted.
  for (const char* totals : {"vdrop=5", "vdrop=6", "vdrop=6 haov=1", "vdrop=7 haov=1",
                             "vdrop=7 haov=1", "vdrop=7 haov=1", "vdrop=0"}) {
    hear({fmt::format("LOAD: {}", totals)});
    rates.push_back(status.touch_move_hz());
  }
  EXPECT_THAT(rates, ElementsAre(500, 500, 500, 250, 250, 250, 500));

  switches.load_clamp = false;
  hear({"LOAD:vdrop=1", "LOAD:vdrop=2", "LOAD:vdrop=3"});
  EXPECT_FALSE(status.load_clamped());
  switches.load_clamp = true;
  hear({"LOAD:vdrop=4 p50=120 p50=-1 max=9=9 csup mbov=+2"});
  EXPECT_TRUE(status.load_clamped());
  status.release_clamp();
  EXPECT_EQ(status.touch_move_hz(), 500U);

  const Json load = to_json(status.firmware_load());
  EXPECT_THAT((std::vector{load["loopP50Us"], load["loopMaxUs"], load["mouseOverflow"]}),
              ElementsAre(120, 0, 2));
}

TEST_F(Status, ABoardThatFloodsStatusLinesGetsOnlyAFewIntoTheLog) {
  const CapturedLog log;
  for (uint32_t i = 0; i < 2'000; ++i) {
    hear({fmt::format("LOAD: p50=5 vdrop={}", i)});
  }
  EXPECT_EQ(status.firmware_load().value().line, "LOAD: p50=5 vdrop=1999");
  EXPECT_TRUE(status.load_clamped());
  const std::string text = log.text();
  EXPECT_LE(std::ranges::count(text, '\n'), 21);
  EXPECT_THAT(text, HasSubstr("esp32 firmware load port=COM5 load=LOAD: p50=5 vdrop=0\n"));
  // However many status lines came before it.
  EXPECT_THAT(text, HasSubstr("clamped ESP32 touch move cadence"));
}

TEST_F(Status, KeepsTheNewest64FramesThatNobodyTakes) {
  for (uint8_t i = 0; i < 70; ++i) {
    status.handle_frame({i});
  }
  EXPECT_EQ(status.next_uplink_frame(0s), Bytes{6});
}

}  // namespace
}  // namespace murel::test
