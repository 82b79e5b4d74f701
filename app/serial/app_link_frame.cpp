#include "app/serial/app_link_frame.h"

#include <algorithm>

namespace murel {
namespace {

constexpr uint8_t kSyncFirst = 0xA5;
constexpr uint8_t kSyncSecond = 0x5A;
constexpr size_t kTypeOffset = 2;
constexpr size_t kFlagsOffset = 3;
constexpr size_t kLengthOffset = 4;
constexpr size_t kPayloadOffset = 6;

constexpr std::array<uint16_t, 256> kChecksumTable = [] {
  std::array<uint16_t, 256> table{};
  for (unsigned byte = 0; byte < table.size(); ++byte) {
    unsigned value = byte << 8;
    for (int bit = 0; bit < 8; ++bit) {
      value = (value << 1) ^ ((value & 0x8000) != 0 ? 0x1021 : 0);
    }
    table[byte] = static_cast<uint16_t>(value);
  }
  return table;
}();

uint16_t checksum_of(ByteView frame) {
  uint16_t sum = 0xFFFF;
  for (const uint8_t byte : frame.first(frame.size() - sizeof(sum)).subspan(kTypeOffset)) {
    sum = static_cast<uint16_t>((sum << 8) ^ kChecksumTable[(sum >> 8) ^ byte]);
  }
  return sum;
}

bool is_valid(ByteView frame) {
  const uint8_t allowed_flags = FrameType{frame[kTypeOffset]} == FrameType::text_part ? 3 : 0;
  return frame[kFlagsOffset] <= allowed_flags &&
         checksum_of(frame) == read_le<uint16_t>(frame, frame.size() - sizeof(uint16_t));
}

void write_frame(std::span<uint8_t> frame, FrameType type, uint8_t flags, ByteView payload) {
  frame[0] = kSyncFirst;
  frame[1] = kSyncSecond;
  frame[kTypeOffset] = static_cast<uint8_t>(type);
  frame[kFlagsOffset] = flags;
  write_le(frame, kLengthOffset, static_cast<uint16_t>(payload.size()));
  std::ranges::copy(payload, frame.begin() + kPayloadOffset);
  write_le(frame, kPayloadOffset + payload.size(), checksum_of(frame));
}

AppLinkFrame read_frame(ByteView frame) {
  const ByteView payload = frame.subspan(kPayloadOffset, frame.size() - kFrameOverhead);
  return {FrameType{frame[kTypeOffset]}, frame[kFlagsOffset], {payload.begin(), payload.end()}};
}

}  // namespace

Bytes app_link_encode_frame(const AppLinkFrame& frame) {
  Bytes bytes(frame.payload.size() + kFrameOverhead);
  write_frame(bytes, frame.type, frame.flags, frame.payload);
  return bytes;
}

CursorFrameBytes app_link_encode_cursor_frame(const CursorPacketBytes& packet) {
  CursorFrameBytes bytes{};
  write_frame(bytes, FrameType::cursor_packet, 0, packet);
  return bytes;
}

bool is_cursor_frame(ByteView encoded) {
  return encoded.size() > kTypeOffset && encoded[0] == kSyncFirst && encoded[1] == kSyncSecond &&
         FrameType{encoded[kTypeOffset]} == FrameType::cursor_packet;
}

FrameProbeResult serial_frame_probe(ByteView bytes) {
  using enum FrameProbeResult::Kind;
  if (bytes.empty() || bytes[0] != kSyncFirst || (bytes.size() > 1 && bytes[1] != kSyncSecond)) {
    return {no_frame};
  }
  if (bytes.size() < kPayloadOffset) {
    return {need_more};
  }
  const size_t payload_size = read_le<uint16_t>(bytes, kLengthOffset);
  if (payload_size > kMaxFramePayload) {
    return {no_frame};
  }
  const size_t size = payload_size + kFrameOverhead;
  if (bytes.size() < size) {
    return {need_more};
  }
  return {is_valid(bytes.first(size)) ? valid : bad, size};
}

std::optional<AppLinkFrame> app_link_decode_frame(Bytes& buffer) {
  using enum FrameProbeResult::Kind;
  std::optional<AppLinkFrame> frame;
  ByteView rest = buffer;
  while (rest.size() >= 2 && !frame) {
    const FrameProbeResult probe = serial_frame_probe(rest);
    if (probe.kind == need_more) {
      break;
    }
    if (probe.kind == valid) {
      frame = read_frame(rest.first(probe.size));
    }
    // Only one byte of a bad frame goes: a good one may begin inside it.
    rest = rest.subspan(frame ? probe.size : 1);
  }
  buffer.erase(buffer.begin(), buffer.end() - std::ssize(rest));
  return frame;
}

}  // namespace murel
