// What travels in app-link frames, the same in both directions. Pure data handling.
#pragma once

#include <variant>

#include "app/serial/app_link_frame.h"
#include "base/time.h"

namespace murel {

namespace app_link {

// One line, in as many frames as it needs. A received one may be any bytes.
struct Text {
  std::string bytes{};
  bool operator==(const Text&) const = default;
};

struct CursorPacket {
  CursorPacketBytes bytes{};
  bool operator==(const CursorPacket&) const = default;
};

struct BlobBegin {
  uint32_t transfer_id = 0;
  uint32_t total_size = 0;
  std::array<uint8_t, 32> sha256{};
  std::string name{};
  bool operator==(const BlobBegin&) const = default;
};

struct BlobChunk {
  uint32_t transfer_id = 0;
  uint32_t index = 0;
  Bytes data{};
  bool operator==(const BlobChunk&) const = default;
};

struct BlobEnd {
  uint32_t transfer_id = 0;
  bool operator==(const BlobEnd&) const = default;
};

struct BlobAck {
  uint32_t transfer_id = 0;
  uint32_t chunks_received = 0;
  bool operator==(const BlobAck&) const = default;
};

}  // namespace app_link

using AppLinkMessage = std::variant<app_link::Text, app_link::CursorPacket, app_link::BlobBegin,
                                    app_link::BlobChunk, app_link::BlobEnd, app_link::BlobAck>;

// The frames of one message after another. Not thread-safe.
class AppLinkEncoder {
 public:
  // `max_payload` bounds the parts of a text.
  explicit AppLinkEncoder(size_t max_payload) : max_payload_(max_payload) {}

  std::vector<AppLinkFrame> encode(const AppLinkMessage& message);

 private:
  std::vector<AppLinkFrame> split_text(ByteView text);

  const size_t max_payload_;
  uint16_t next_message_id_ = 0;
};

// Messages from received frames. What is malformed, out of order or stale is dropped without a
// trace. Not thread-safe.
class AppLinkDecoder {
 public:
  std::optional<AppLinkMessage> decode(const AppLinkFrame& frame, Instant now);

 private:
  struct PartialText {
    std::string text;
    Instant started_at;
    uint16_t message_id;
    uint16_t next_index;
  };

  std::optional<AppLinkMessage> reassemble_text(const AppLinkFrame& part, Instant now);

  std::optional<PartialText> partial_;
};

}  // namespace murel
