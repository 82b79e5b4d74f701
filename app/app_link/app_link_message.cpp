#include "app/app_link/app_link_message.h"

#include <algorithm>
#include <utility>

#include "base/overloaded.h"
#include "base/text.h"

namespace murel {
namespace {

using namespace app_link;

constexpr uint8_t kFirstPart = 1;
constexpr uint8_t kLastPart = 2;
constexpr size_t kPartHeaderSize = 4;
constexpr size_t kMaxTextSize = 8192;
constexpr Duration kReassemblyTimeout = 2s;

constexpr size_t kDigestOffset = 8;
constexpr size_t kNameOffset = 41;
constexpr size_t kMaxNameSize = 255;

template <class... Numbers>
AppLinkFrame frame_of(FrameType type, Numbers... numbers) {
  AppLinkFrame frame{type};
  (append_le(frame.payload, numbers), ...);
  return frame;
}

AppLinkFrame encode_begin(const BlobBegin& begin) {
  AppLinkFrame frame = frame_of(FrameType::blob_begin, begin.transfer_id, begin.total_size);
  const ByteView name = bytes_of(begin.name).first(std::min(begin.name.size(), kMaxNameSize));
  append(frame.payload, begin.sha256);
  frame.payload.push_back(static_cast<uint8_t>(name.size()));
  append(frame.payload, name);
  return frame;
}

AppLinkFrame followed_by(AppLinkFrame frame, ByteView bytes) {
  append(frame.payload, bytes);
  return frame;
}

std::optional<AppLinkMessage> decode_begin(ByteView payload) {
  if (payload.size() < kNameOffset || payload.size() < kNameOffset + payload[kNameOffset - 1]) {
    return std::nullopt;
  }
  BlobBegin begin{
      .transfer_id = read_le<uint32_t>(payload),
      .total_size = read_le<uint32_t>(payload, 4),
      .name = lossy_utf8(text_of(payload.subspan(kNameOffset, payload[kNameOffset - 1])))};
  std::ranges::copy(payload.subspan(kDigestOffset, begin.sha256.size()), begin.sha256.begin());
  return begin;
}

}  // namespace

std::vector<AppLinkFrame> AppLinkEncoder::encode(const AppLinkMessage& message) {
  using Frames = std::vector<AppLinkFrame>;
  using enum FrameType;
  return std::visit(
      Overloaded{
          [&](const Text& text) { return split_text(bytes_of(text.bytes)); },
          [](const CursorPacket& packet) {
            return Frames{followed_by({cursor_packet}, packet.bytes)};
          },
          [](const BlobBegin& begin) { return Frames{encode_begin(begin)}; },
          [](const BlobChunk& chunk) {
            return Frames{
                followed_by(frame_of(blob_chunk, chunk.transfer_id, chunk.index), chunk.data)};
          },
          [](const BlobEnd& end) { return Frames{frame_of(blob_end, end.transfer_id)}; },
          [](const BlobAck& ack) {
            return Frames{frame_of(blob_ack, ack.transfer_id, ack.chunks_received)};
          },
      },
      message);
}

std::vector<AppLinkFrame> AppLinkEncoder::split_text(ByteView text) {
  const size_t chunk_size =
      std::clamp(max_payload_, kPartHeaderSize + 1, kMaxFramePayload) - kPartHeaderSize;
  const uint16_t message_id = next_message_id_++;
  std::vector<AppLinkFrame> parts;
  do {
    const ByteView chunk = text.first(std::min(chunk_size, text.size()));
    parts.push_back(followed_by(
        frame_of(FrameType::text_part, message_id, static_cast<uint16_t>(parts.size())), chunk));
    text = text.subspan(chunk.size());
  } while (!text.empty());
  parts.front().flags |= kFirstPart;
  parts.back().flags |= kLastPart;
  return parts;
}

std::optional<AppLinkMessage> AppLinkDecoder::decode(const AppLinkFrame& frame, Instant now) {
  const ByteView payload = frame.payload;
  const auto number_at = [&](size_t offset) { return read_le<uint32_t>(payload, offset); };
  if (frame.type == FrameType::text_part) {
    return reassemble_text(frame, now);
  }
  if (frame.type == FrameType::cursor_packet && payload.size() == sizeof(CursorPacketBytes)) {
    CursorPacket packet;
    std::ranges::copy(payload, packet.bytes.begin());
    return packet;
  }
  if (frame.type == FrameType::blob_begin) {
    return decode_begin(payload);
  }
  if (frame.type == FrameType::blob_chunk && payload.size() >= 8) {
    return BlobChunk{number_at(0), number_at(4), {payload.begin() + 8, payload.end()}};
  }
  if (frame.type == FrameType::blob_end && payload.size() >= 4) {
    return BlobEnd{number_at(0)};
  }
  if (frame.type == FrameType::blob_ack && payload.size() >= 8) {
    return BlobAck{number_at(0), number_at(4)};
  }
  return std::nullopt;
}

std::optional<AppLinkMessage> AppLinkDecoder::reassemble_text(const AppLinkFrame& part,
                                                              Instant now) {
  // Put back only when this part continues it.
  std::optional<PartialText> partial = std::exchange(partial_, std::nullopt);
  if (part.payload.size() < kPartHeaderSize) {
    return std::nullopt;
  }
  const auto message_id = read_le<uint16_t>(part.payload);
  const auto index = read_le<uint16_t>(part.payload, 2);
  const std::string_view text = text_of(part.payload).substr(kPartHeaderSize);
  if ((part.flags & kFirstPart) != 0) {
    partial = {.text = "", .started_at = now, .message_id = message_id, .next_index = 0};
  }
  if (!partial || now - partial->started_at > kReassemblyTimeout ||
      partial->message_id != message_id || partial->next_index != index ||
      partial->text.size() + text.size() > kMaxTextSize) {
    return std::nullopt;
  }
  partial->text += text;
  ++partial->next_index;
  if ((part.flags & kLastPart) != 0) {
    return Text{std::move(partial->text)};
  }
  partial_ = std::move(partial);
  return std::nullopt;
}

}  // namespace murel
