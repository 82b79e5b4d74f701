// What the PC writes to the bridge: envelopes (F4 | kind | length | payload) and text lines.
#pragma once

#include <algorithm>
#include <array>

#include "base/bytes.h"

namespace murel {

inline constexpr uint8_t kEnvelopeMagic = 0xF4;
inline constexpr size_t kMaxEnvelopePayload = 255;
// The kinds below these are those of the HID reports.
inline constexpr uint8_t kAppLinkEnvelope = 0x20;
inline constexpr uint8_t kFastCursorEnvelope = 0x21;

// Room for the largest envelope, in place: queueing a report allocates nothing.
class DownlinkBytes {
 public:
  static constexpr size_t kEnvelopeHeaderSize = 3;
  static constexpr size_t kCapacity = kEnvelopeHeaderSize + kMaxEnvelopePayload;

  ByteView view() const { return {bytes_.data(), size_}; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool has_room_for_envelope(size_t payload_size) const {
    return size_ + kEnvelopeHeaderSize + payload_size <= kCapacity;
  }

  // The caller has checked that there is room.
  void append(ByteView more) {
    std::ranges::copy(more, std::span(bytes_).subspan(size_, more.size()).begin());
    size_ += more.size();
  }
  void append_envelope(uint8_t kind, ByteView payload) {
    append(std::array{kEnvelopeMagic, kind, static_cast<uint8_t>(payload.size())});
    append(payload);
  }

 private:
  std::array<uint8_t, kCapacity> bytes_{};
  size_t size_ = 0;
};

inline DownlinkBytes downlink_envelope(uint8_t kind, ByteView payload) {
  DownlinkBytes bytes;
  bytes.append_envelope(kind, payload);
  return bytes;
}

}  // namespace murel
