// Bytes from the bridge, in pieces whose size the first byte gives, through to lines and messages.
#include "app/app_link/app_link_message.h"
#include "app/serial/bridge_status.h"
#include "app/serial/uplink_splitter.h"
#include "fuzz/target.h"

namespace murel::fuzz {
namespace {

void take_frame(Bytes encoded, AppLinkDecoder& decoder, Instant now) {
  const Bytes as_sent = encoded;
  const std::optional<AppLinkFrame> frame = app_link_decode_frame(encoded);
  require(frame && app_link_encode_frame(*frame) == as_sent,
          "the splitter passes only valid frames");
  decoder.decode(*frame, now);
}

// The fuzzer seldom hits a checksum, so the bytes are also cut into frames that have the right one.
void take_as_payloads(ByteView bytes, AppLinkDecoder& decoder, Instant now) {
  while (bytes.size() >= 3) {
    const ByteView payload = bytes.subspan(3, std::min<size_t>(bytes[2], bytes.size() - 3));
    Bytes encoded = app_link_encode_frame(
        {static_cast<FrameType>(bytes[0]), bytes[1], Bytes(payload.begin(), payload.end())});
    if (const std::optional<AppLinkFrame> frame = app_link_decode_frame(encoded)) {
      decoder.decode(*frame, now += 100ms);
    }
    bytes = bytes.subspan(3 + payload.size());
  }
}

}  // namespace
}  // namespace murel::fuzz

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace murel;
  const SerialSwitches switches;
  BridgeStatus status("fuzz", switches);
  UplinkSplitter splitter;
  AppLinkDecoder decoder;
  Instant now;
  for (ByteView rest{data, size}; !rest.empty(); now += 30ms) {
    const ByteView piece = rest.first(std::min<size_t>(data[0] + 1, rest.size()));
    rest = rest.subspan(piece.size());
    for (UplinkItem& item : splitter.feed(piece, now)) {
      if (const auto* const line = std::get_if<std::string>(&item)) {
        status.handle_line(*line);
      } else {
        fuzz::take_frame(std::get<Bytes>(std::move(item)), decoder, now);
      }
    }
  }
  fuzz::take_as_payloads({data, size}, decoder, now);
  return 0;
}
