#include "app/serial/uplink_splitter.h"

#include <utility>

#include "app/serial/app_link_frame.h"

namespace murel {
namespace {

constexpr size_t kMaxLineLength = 4096;
// Noise that looks like a frame's header must not hold back what follows it for longer.
constexpr Duration kPartialFrameTimeout = 2s;

}  // namespace

std::vector<UplinkItem> UplinkSplitter::feed(ByteView bytes, Instant now) {
  append(buffer_, bytes);
  std::vector<UplinkItem> items;
  ByteView rest = buffer_;
  while (!rest.empty()) {
    const size_t used = take_next(rest, now, items);
    if (used == 0) {
      break;
    }
    partial_frame_since_.reset();
    rest = rest.subspan(used);
  }
  buffer_.erase(buffer_.begin(), buffer_.end() - std::ssize(rest));
  return items;
}

size_t UplinkSplitter::take_next(ByteView bytes, Instant now, std::vector<UplinkItem>& items) {
  const FrameProbeResult probe = serial_frame_probe(bytes);
  switch (probe.kind) {
    case FrameProbeResult::Kind::no_frame: take_text_byte(bytes[0], items); return 1;
    case FrameProbeResult::Kind::need_more:
      partial_frame_since_ = partial_frame_since_.value_or(now);
      return now - *partial_frame_since_ >= kPartialFrameTimeout ? 1 : 0;
    case FrameProbeResult::Kind::valid:
      items.emplace_back(Bytes(bytes.data(), bytes.data() + probe.size));
      break;
    case FrameProbeResult::Kind::bad: line_.clear(); break;
  }
  return probe.size;
}

void UplinkSplitter::take_text_byte(uint8_t byte, std::vector<UplinkItem>& items) {
  if (byte == '\n' && !line_.empty()) {
    items.emplace_back(std::exchange(line_, {}));
  } else if (byte >= ' ' && byte <= '~' && line_.size() < kMaxLineLength) {
    line_ += static_cast<char>(byte);
  } else if (byte != '\r') {
    line_.clear();
  }
}

}  // namespace murel
