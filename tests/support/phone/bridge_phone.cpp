#include "tests/support/phone/bridge_phone.h"

#include "base/crypto.h"

namespace murel::test {
namespace {

constexpr uint8_t kCursorFrame = 2;
constexpr uint8_t kBlobBegin = 0x10;
constexpr uint8_t kBlobChunk = 0x11;
constexpr uint8_t kBlobEnd = 0x12;
constexpr uint8_t kBlobAck = 0x13;
constexpr size_t kChunkSize = 1016;
constexpr uint32_t kChunksInFlight = 16;

Bytes payload_of(std::initializer_list<uint32_t> numbers, ByteView tail = {}) {
  Bytes payload;
  for (const uint32_t number : numbers) {
    append_le(payload, number);
  }
  append(payload, tail);
  return payload;
}

}  // namespace

BridgePhone::BridgePhone(SimulatedBoard& board, PhoneTraits traits)
    : CompanionApp(std::move(traits), [&board](std::string_view line) { board.send_text(line); }),
      board_(board) {
  const auto take_frame = [this](const BoardFrame& frame) {
    if (frame.type == kCursorFrame) {
      receive(frame.payload);
    } else if (frame.type == kBlobAck) {
      blob_acks_.push(read_le<uint32_t>(frame.payload, 4));
    }
  };
  board.attach_phone({.on_frame = take_frame,
                      .on_text = [this](const std::string& line) { receive(bytes_of(line)); },
                      .on_touch = [this](const BoardTouch& finger) { touch(finger.report()); }});
  pinger_ = must(Thread::start("bridge-phone", [this] {
    while (this_thread::sleep_for(500ms)) {
      say("PING -");
    }
  }));
}

void BridgePhone::send_image(ByteView image, std::string_view media_type, ByteView on_the_wire) {
  const uint32_t id = ++transfer_id_;
  Bytes begin = payload_of({id, static_cast<uint32_t>(image.size())}, sha256(image));
  begin.push_back(static_cast<uint8_t>(media_type.size()));
  append(begin, bytes_of(media_type));
  board_.send_frame(kBlobBegin, begin);
  await_blob_ack(0);

  ByteView rest = on_the_wire.empty() ? image : on_the_wire;
  for (uint32_t chunks = 0; !rest.empty();) {
    const ByteView data = rest.first(std::min(rest.size(), kChunkSize));
    rest = rest.subspan(data.size());
    board_.send_frame(kBlobChunk, payload_of({id, chunks++}, data));
    if (chunks % kChunksInFlight == 0 || rest.empty()) {
      await_blob_ack(chunks);
    }
  }
  board_.send_frame(kBlobEnd, payload_of({id}));
}

void BridgePhone::await_blob_ack(uint32_t chunks) {
  if (blob_acks_.pop(patience()) != chunks) {
    throw std::runtime_error(fmt::format("the desktop did not acknowledge {} chunks", chunks));
  }
}

}  // namespace murel::test
