#include "base/crypto.h"
#include "tests/cursor_link/link_fixture.h"

namespace murel::test {
namespace {

using app_link::BlobBegin;
using app_link::BlobChunk;
using app_link::BlobEnd;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr std::string_view kBlobEvent = "murel://usb-blob";

BlobBegin announce(const Bytes& image, std::string name = "image/png") {
  BlobBegin begin{1, static_cast<uint32_t>(image.size()), {}, std::move(name)};
  std::ranges::copy(sha256(image), begin.sha256.begin());
  return begin;
}

using Bridge = LinkFixture;

class Blob : public LinkFixture {
 protected:
  Blob() { phone.hello(); }

  void send(const std::vector<AppLinkMessage>& messages) {
    for (const AppLinkMessage& message : messages) {
      phone.attachment.on_message(message);
    }
  }

  WiredBridgePhone& phone = bridge_phone();
};

TEST_F(Bridge, AdmitsWithoutAKeyButOnlyAnAppThatKnowsTheRoute) {
  const std::string secret = paired_phone().secret();
  WiredBridgePhone& old_app = bridge_phone({.features = Json::array({"blob-v1"})});
  EXPECT_TRUE(old_app.hello()["desktopId"].is_null());
  EXPECT_EQ(link.record()->data_link_status().state, "handshaking");

  WiredBridgePhone& phone = bridge_phone({.model = "Renamed"});
  const Json hi = phone.hello();
  EXPECT_FALSE(hi["desktopId"].is_null());
  EXPECT_TRUE(hi["secret"].is_null());
  EXPECT_EQ(phone.admissions, 1);
  EXPECT_EQ(status()["route"], "usbEsp32");
  EXPECT_EQ(status()["switchReason"], "usbUp");

  bridge_phone({.device_key = "visitor"}).hello();
  EXPECT_EQ(status()["deviceKey"], "visitor");
  EXPECT_EQ(link.trust.load().value().name, "Renamed");
  EXPECT_EQ(link.trust.load().value().secret, secret);
}

TEST_F(Bridge, AnAttachmentThatWasReplacedHasNoEffect) {
  WiredBridgePhone& stale = bridge_phone();
  WiredBridgePhone& current = bridge_phone();
  current.hello();
  stale.say("PING");
  stale.attachment.on_lost();
  EXPECT_THAT(stale.take_lines(), IsEmpty());
  EXPECT_EQ(status()["phase"], "connected");

  current.attachment.on_lost();
  EXPECT_EQ(events.payloads(kStatusEvent).back().dump(),
            R"({"phase":"offline","switchReason":"usbLost"})");
  EXPECT_EQ(link.record()->data_link_status().reason, "bridge_unavailable");
}

TEST_F(Bridge, TakesNoBlobFromAnAppThatDidNotAnnounceThem) {
  WiredBridgePhone& phone = bridge_phone({.features = Json::array({"esp32-usb-link-v1"})});
  phone.hello();
  phone.attachment.on_message(announce({1}));
  EXPECT_THAT(phone.blob_acks, IsEmpty());
}

TEST_F(Blob, ArrivesWholeInSpiteOfLostAndRepeatedChunks) {
  const Bytes image = random_bytes(18);
  send({announce(image, "image/webp"), BlobChunk{1, 1, {image[1]}}, BlobChunk{2, 0, {0}}});
  for (uint32_t index = 0; index < image.size(); ++index) {
    send({BlobChunk{1, index, {image[index]}}});
  }
  send({BlobChunk{1, 3, {image[3]}}, BlobEnd{1}});

  EXPECT_THAT(phone.blob_acks, ElementsAre(0, 0, 16, 18, 18));
  const std::vector<Json> progress = events.payloads(kBlobEvent);
  ASSERT_EQ(progress.size(), 17U);
  EXPECT_EQ(progress[15].dump(),
            R"({"phase":"progress","kind":"esp32Usb","received":17,"total":18})");
  EXPECT_EQ(progress[16].dump(),
            R"({"phase":"received","kind":"esp32Usb","received":18,"total":18})");
  const PhoneImage upload = uploads.pop(patience()).value();
  EXPECT_EQ(upload.data, image);
  EXPECT_EQ(upload.file_name, "murel-usb.webp");
}

TEST_F(Bridge, AnImageWhoseUploadEndsByAFaultGivesBackItsPlace) {
  std::atomic<int> tried = 0;
  std::atomic<int> refused = 0;
  state.hooks.upload_image = [&](const PhoneImage& /*image*/) {
    ++tried;
    throw std::runtime_error("out of memory");
  };
  state.hooks.refuse_image = [&](const PhoneImage& /*image*/) { ++refused; };
  // One after another, more than there are places.
  for (int sent = 1; sent <= 40; ++sent) {
    state.upload_in_background({{1, 2}, "murel-usb.png"});
    ASSERT_TRUE(eventually([&] { return tried + refused == sent; }));
  }
  EXPECT_EQ(refused, 0);
}

TEST_F(Blob, ABadTransferEndsWithItsErrorAndIsNeverUploaded) {
  const BlobBegin two_bytes = announce({1, 2});
  const std::pair<const char*, std::vector<AppLinkMessage>> cases[] = {
      {"blob_too_large", {two_bytes, BlobBegin{1, 0}}},
      {"blob_too_large", {BlobBegin{1, kMaxBlobSize + 1}}},
      {"blob_overrun", {two_bytes, BlobChunk{1, 0, {1, 2, 3}}}},
      {"blob_truncated", {two_bytes, BlobEnd{1}}},
      {"blob_checksum_mismatch", {two_bytes, BlobChunk{1, 0, {2, 1}}, BlobEnd{1}}}};
  for (const auto& [code, messages] : cases) {
    send(messages);
    send({BlobChunk{1, 0, {1, 2}}, BlobEnd{1}});
    EXPECT_EQ(
        events.next(kBlobEvent).payload.dump(),
        fmt::format(R"({{"phase":"error","kind":"esp32Usb","received":0,"total":0,"code":"{}"}})",
                    code));
  }
  EXPECT_EQ(events.payloads(kBlobEvent).size(), std::size(cases));
  state.shut_down();
  EXPECT_EQ(uploads.size(), 0U);
}

TEST_F(Blob, StallsTwentySecondsAfterItsLastChunk) {
  const auto idle_for = [&](Duration duration) {
    clock.advance(duration);
    phone.say("PING");
    phone.attachment.on_idle();
    return events.payloads(kBlobEvent).back()["code"];
  };
  send({announce({1, 2})});
  clock.advance(15s);
  send({BlobChunk{1, 0, {1}}});
  EXPECT_EQ(idle_for(19900ms), nullptr);
  EXPECT_EQ(idle_for(100ms), "blob_stalled");
}

}  // namespace
}  // namespace murel::test
