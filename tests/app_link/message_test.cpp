#include <gmock/gmock.h>

#include "app/app_link/app_link_message.h"

namespace murel::test {
namespace {

using namespace app_link;

TEST(AppLinkMessages, HaveTheirLayoutsAndAreDroppedWhenOneByteShort) {
  const std::vector<std::tuple<AppLinkMessage, FrameType, std::string>> cases{
      {Text{""}, FrameType::text_part, "00000000"},
      {CursorPacket{{1, 2, 3, 4, 5, 6, 7, 8}}, FrameType::cursor_packet, "0102030405060708"},
      {BlobBegin{1, 0x200, {0xAB}, "a.png"}, FrameType::blob_begin,
       "0100000000020000ab" + std::string(62, '0') + "05612e706e67"},
      {BlobChunk{1, 2, {}}, FrameType::blob_chunk, "0100000002000000"},
      {BlobEnd{7}, FrameType::blob_end, "07000000"},
      {BlobAck{7, 16}, FrameType::blob_ack, "0700000010000000"},
  };
  for (const auto& [message, type, payload] : cases) {
    AppLinkFrame frame = AppLinkEncoder(247).encode(message).at(0);
    EXPECT_EQ(std::pair(frame.type, to_hex(frame.payload)), std::pair(type, payload));
    EXPECT_EQ(AppLinkDecoder().decode(frame, {}), message) << payload;
    frame.payload.pop_back();
    EXPECT_EQ(AppLinkDecoder().decode(frame, {}), std::nullopt) << payload;
  }
}

TEST(AppLinkMessages, ABlobsNameIsSentInAtMost255BytesAndReadWithReplacements) {
  // "é" is two bytes, so the 255th byte is the first half of one.
  std::string name = std::string(254, 'n');
  name += "\xC3\xA9";
  const AppLinkFrame frame = AppLinkEncoder(247).encode(BlobBegin{1, 2, {}, name}).at(0);
  EXPECT_EQ(frame.payload.size(), 41U + 255U);
  EXPECT_EQ(frame.payload[40], 255);
  const auto read = std::get<BlobBegin>(AppLinkDecoder().decode(frame, {}).value());
  EXPECT_EQ(read.name, std::string(254, 'n') + "\uFFFD");
}

TEST(AppLinkMessages, ATextIsCutIntoNumberedPartsUnderOneIdPerMessage) {
  AppLinkEncoder encoder(247);
  EXPECT_EQ(to_hex(app_link_encode_frame(encoder.encode(Text{""}).at(0))),
            "a55a0103040000000000cea8");

  const std::vector<AppLinkFrame> parts = encoder.encode(Text{std::string(486, 't')});
  ASSERT_EQ(parts.size(), 2U);
  for (uint8_t index = 0; index < 2; ++index) {
    EXPECT_EQ(parts[index].flags, index + 1);
    EXPECT_EQ(to_hex(ByteView(parts[index].payload).first(4)),
              index == 0 ? "01000000" : "01000100");
    EXPECT_EQ(parts[index].payload.size(), 4U + 243U);
  }

  for (int sent = 2; sent < 65536; ++sent) {
    (void)encoder.encode(Text{""});
  }
  EXPECT_EQ(to_hex(encoder.encode(Text{"a"}).at(0).payload), "0000000061");
  EXPECT_EQ(AppLinkEncoder(3).encode(Text{"ab"}).size(), 2U);
}

TEST(AppLinkMessages, ATextIsJoinedOnlyFromItsOwnPartsInOrderAndInTime) {
  AppLinkEncoder encoder(247);
  const Text text{std::string(243, 'a') + std::string(243, 'b') + "c"};
  std::vector<AppLinkFrame> parts = encoder.encode(text);
  ASSERT_EQ(parts.size(), 3U);
  EXPECT_EQ(app_link_encode_frame(parts[0]).size(), 255U);
  parts.push_back(encoder.encode(text).at(1));

  const std::vector<std::tuple<std::vector<size_t>, Duration, bool>> cases{
      {{0, 1, 2}, 1s, true},     {{0, 1, 0, 1, 2}, 0s, true}, {{0, 1, 2}, 1001ms, false},
      {{0, 2, 1, 2}, 0s, false}, {{0, 3, 2}, 0s, false},      {{1, 2}, 0s, false},
  };
  for (const auto& [order, spacing, joined] : cases) {
    AppLinkDecoder decoder;
    std::optional<AppLinkMessage> last;
    Instant now;
    for (const size_t index : order) {
      last = decoder.decode(parts[index], now += spacing);
    }
    EXPECT_EQ(last, joined ? std::optional<AppLinkMessage>(text) : std::nullopt);
  }
}

TEST(AppLinkMessages, ATextBeyondEightKilobytesIsDropped) {
  for (const size_t size : {8192, 8193}) {
    AppLinkDecoder decoder;
    std::optional<AppLinkMessage> last;
    for (const AppLinkFrame& part : AppLinkEncoder(4096).encode(Text{std::string(size, 'x')})) {
      EXPECT_LE(part.payload.size(), kMaxFramePayload);
      last = decoder.decode(part, {});
    }
    EXPECT_EQ(last.has_value(), size == 8192);
  }
}

}  // namespace
}  // namespace murel::test
