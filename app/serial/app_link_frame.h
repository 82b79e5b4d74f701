// The one framed unit between the PC and the phone's app, in both directions:
//
//   A5 5A | type | flags | length (u16) | payload | CRC-16/CCITT-FALSE of type to payload (u16)
//
// The serial reader needs it to tell frames from text; what the payloads mean is in app_link/.
#pragma once

#include <array>
#include <optional>

#include "base/bytes.h"

namespace murel {

// A valid frame may be of a type that is not named here.
enum class FrameType : uint8_t {
  text_part = 1,
  cursor_packet = 2,
  blob_begin = 0x10,
  blob_chunk = 0x11,
  blob_end = 0x12,
  blob_ack = 0x13,
  keepalive = 0x7F,
};

inline constexpr size_t kMaxFramePayload = 1024;
inline constexpr size_t kFrameOverhead = 8;

struct AppLinkFrame {
  FrameType type = FrameType::keepalive;
  uint8_t flags = 0;
  Bytes payload{};

  bool operator==(const AppLinkFrame&) const = default;
};

using CursorPacketBytes = std::array<uint8_t, 8>;
using CursorFrameBytes = std::array<uint8_t, sizeof(CursorPacketBytes) + kFrameOverhead>;

Bytes app_link_encode_frame(const AppLinkFrame& frame);
// The same for a cursor packet, without allocating.
CursorFrameBytes app_link_encode_cursor_frame(const CursorPacketBytes& packet);
bool is_cursor_frame(ByteView encoded);

// Takes the next valid frame, and all noise before it, off the front of a receiver's buffer.
std::optional<AppLinkFrame> app_link_decode_frame(Bytes& buffer);

struct FrameProbeResult {
  enum class Kind { no_frame, need_more, valid, bad };

  Kind kind = Kind::no_frame;
  // Of the whole frame, when it is valid or bad.
  size_t size = 0;
};

// What stands at the very start of `bytes`.
FrameProbeResult serial_frame_probe(ByteView bytes);

}  // namespace murel
