#include "tests/support/board/simulated_board.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace murel::test {
namespace {

constexpr uint8_t kEnvelope = 0xF4;
constexpr uint8_t kTouchKind = 3;
constexpr uint8_t kFrameKind = 0x20;
constexpr uint8_t kFastFrameKind = 0x21;
constexpr uint8_t kTextType = 1;
constexpr size_t kTextPerPart = 243;

uint16_t crc16(ByteView bytes) {
  unsigned crc = 0xFFFF;
  for (const uint8_t byte : bytes) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool feedback = (((crc >> 15) ^ (byte >> bit)) & 1) != 0;
      crc = ((crc << 1) ^ (feedback ? 0x1021 : 0)) & 0xFFFF;
    }
  }
  return static_cast<uint16_t>(crc);
}

template <class Read>
auto await_count(size_t count, Read read) {
  if (!eventually([&] { return read().size() >= count; })) {
    throw std::runtime_error(fmt::format("the board got {} of {}", read().size(), count));
  }
  return read();
}

}  // namespace

Bytes BoardTouch::report() const {
  Bytes bytes{static_cast<uint8_t>(down ? 1 : 0), id};
  append_le(bytes, x);
  append_le(bytes, y);
  bytes.push_back(count);
  return bytes;
}

BoardTouch BoardTouch::from_report(ByteView report) {
  return {report[0] != 0, report[1], read_le<uint32_t>(report, 2), read_le<uint32_t>(report, 6),
          report[10]};
}

std::ostream& operator<<(std::ostream& stream, const BoardTouch& touch) {
  return stream << fmt::format("{} {} at {},{} of {}", touch.down ? "down" : "up", touch.id,
                               touch.x, touch.y, touch.count);
}

std::ostream& operator<<(std::ostream& stream, const BoardReport& report) {
  return stream << fmt::format("kind {}: {}", report.kind, to_hex(report.bytes));
}

Bytes BoardFrame::encoded() const {
  Bytes bytes{0xA5, 0x5A, type, flags};
  append_le(bytes, static_cast<uint16_t>(payload.size()));
  append(bytes, payload);
  append_le(bytes, crc16(ByteView(bytes).subspan(2)));
  return bytes;
}

void SimulatedBoard::receive(ByteView bytes) {
  const std::lock_guard receiving(receive_mutex_);
  {
    const std::lock_guard lock(mutex_);
    append(wire_, bytes);
  }
  append(unread_, bytes);
  while (const size_t used = unread_.empty() ? 0 : take_next(unread_)) {
    unread_.erase(unread_.begin(), unread_.begin() + static_cast<ptrdiff_t>(used));
  }
}

size_t SimulatedBoard::take_next(ByteView bytes) {
  if (bytes[0] != kEnvelope) {
    const size_t end = text_of(bytes).find('\n');
    if (end == std::string_view::npos) {
      return 0;
    }
    take_command(std::string(text_of(bytes.first(end))));
    return end + 1;
  }
  if (bytes.size() < 3 || bytes.size() < 3U + bytes[2]) {
    return 0;
  }
  const ByteView payload = bytes.subspan(3, bytes[2]);
  if (bytes[1] == kFrameKind || bytes[1] == kFastFrameKind) {
    take_frame(payload, bytes[1] == kFastFrameKind);
  } else {
    take_report({bytes[1], {payload.begin(), payload.end()}});
  }
  return 3 + payload.size();
}

void SimulatedBoard::take_command(const std::string& command) {
  std::unique_lock lock(mutex_);
  commands_.push_back(command);
  const std::string answer = answer_to(command);
  lock.unlock();
  send_bytes(bytes_of(answer));
}

std::string SimulatedBoard::answer_to(const std::string& command) {
  for (const auto& [start, answer] : firmware_.answers) {
    if (command.starts_with(start)) {
      return answer;
    }
  }
  if (command == "PING") {
    armed_ = false;
    return identity();
  }
  if (command == "GET_NAME") {
    return fmt::format("NAME:{}|{}\r\n", firmware_.manufacturer, firmware_.product);
  }
  if (command == "ENABLE_APPLINK") {
    armed_ = true;
    return "OK:APPLINK\r\n";
  }
  if (const size_t bar = command.find('|'); command.starts_with("SET_NAME:")) {
    firmware_.manufacturer = command.substr(9, bar - 9);
    firmware_.product = command.substr(bar + 1);
    armed_ = false;
    return "OK:NAME_SET\r\nHID Disconnected\r\n" + identity();
  }
  return "ERR:UNKNOWN\r\n";
}

std::string SimulatedBoard::identity() const {
  return fmt::format("MAC:{}\r\nNAME:{}|{}\r\nVER:{}\r\nHANDSHAKE:murel-{}\r\n{}\r\n",
                     firmware_.mac, firmware_.manufacturer, firmware_.product, firmware_.version,
                     firmware_.protocol, firmware_.hid_ready ? "HID ready" : "HID waiting");
}

void SimulatedBoard::take_report(const BoardReport& report) {
  const bool is_touch = report.kind == kTouchKind && report.bytes.size() == 11;
  {
    const std::lock_guard lock(mutex_);
    reports_.push_back(report);
    if (is_touch) {
      touches_.push_back(BoardTouch::from_report(report.bytes));
    }
  }
  if (is_touch && phone_.on_touch) {
    phone_.on_touch(BoardTouch::from_report(report.bytes));
  }
}

void SimulatedBoard::take_frame(ByteView encoded, bool fast) {
  ASSERT_GE(encoded.size(), 8U) << "the board was sent a short frame";
  const BoardFrame frame{encoded[2], encoded[3], {encoded.begin() + 6, encoded.end() - 2}, fast};
  ASSERT_EQ(to_hex(encoded), to_hex(frame.encoded())) << "the board was sent a bad frame";
  if (!armed()) {
    return;
  }
  const std::optional<std::string> text = frame.type == kTextType ? join_text(frame) : std::nullopt;
  {
    const std::lock_guard lock(mutex_);
    frames_.push_back(frame);
    if (text) {
      texts_.push_back(*text);
    }
  }
  if (phone_.on_frame) {
    phone_.on_frame(frame);
  }
  if (text && phone_.on_text) {
    phone_.on_text(*text);
  }
}

std::optional<std::string> SimulatedBoard::join_text(const BoardFrame& part) {
  const Bytes header(part.payload.begin(), part.payload.begin() + 4);
  if ((part.flags & 1) != 0) {
    partial_text_.clear();
  } else if (header != expected_part_) {
    expected_part_.clear();
    return std::nullopt;
  }
  expected_part_ = header;
  write_le(expected_part_, 2, static_cast<uint16_t>(read_le<uint16_t>(header, 2) + 1));
  partial_text_ += text_of(part.payload).substr(4);
  return (part.flags & 2) != 0 ? std::optional(partial_text_) : std::nullopt;
}

void SimulatedBoard::attach_phone(BoardPhone phone) {
  const std::lock_guard receiving(receive_mutex_);
  phone_ = std::move(phone);
}

void SimulatedBoard::set_firmware(Firmware firmware) {
  const std::lock_guard lock(mutex_);
  firmware_ = std::move(firmware);
}

void SimulatedBoard::restart() {
  {
    const std::lock_guard receiving(receive_mutex_);
    unread_.clear();
  }
  std::unique_lock lock(mutex_);
  armed_ = false;
  // The boot loader talks at another baud rate, which arrives as noise.
  const std::string announcement = "\xFE\x80\x07 boot\xF8\n" + identity();
  lock.unlock();
  send_bytes(bytes_of(announcement));
}

void SimulatedBoard::send_bytes(ByteView bytes) {
  const std::lock_guard lock(uplink_mutex_);
  uplink_(bytes);
}

void SimulatedBoard::send_line(std::string_view line) {
  send_bytes(bytes_of(std::string(line) + "\r\n"));
}

void SimulatedBoard::send_frame(uint8_t type, ByteView payload, uint8_t flags) {
  send_bytes(BoardFrame{type, flags, {payload.begin(), payload.end()}}.encoded());
}

void SimulatedBoard::send_text(std::string_view text) {
  const std::lock_guard lock(uplink_mutex_);
  const uint16_t id = next_message_id_++;
  for (uint16_t index = 0; index == 0 || !text.empty(); ++index) {
    const std::string_view chunk = text.substr(0, kTextPerPart);
    text.remove_prefix(chunk.size());
    BoardFrame part{kTextType, static_cast<uint8_t>((index == 0 ? 1 : 0) | (text.empty() ? 2 : 0))};
    append_le(part.payload, id);
    append_le(part.payload, index);
    append(part.payload, bytes_of(chunk));
    uplink_(part.encoded());
  }
}

Bytes SimulatedBoard::wire() const { return copy_of(wire_); }
std::vector<std::string> SimulatedBoard::commands() const { return copy_of(commands_); }
std::vector<BoardReport> SimulatedBoard::reports() const { return copy_of(reports_); }
std::vector<BoardTouch> SimulatedBoard::touches() const { return copy_of(touches_); }
std::vector<BoardFrame> SimulatedBoard::frames() const { return copy_of(frames_); }
std::vector<std::string> SimulatedBoard::texts() const { return copy_of(texts_); }
bool SimulatedBoard::armed() const { return copy_of(armed_); }

std::map<uint8_t, BoardTouch> SimulatedBoard::fingers_down() const {
  std::map<uint8_t, BoardTouch> fingers;
  for (const BoardTouch& touch : touches()) {
    fingers[touch.id] = touch;
  }
  std::erase_if(fingers, [](const auto& finger) { return !finger.second.down; });
  return fingers;
}

std::vector<BoardReport> SimulatedBoard::await_reports(size_t count) const {
  return await_count(count, [this] { return reports(); });
}

std::vector<BoardTouch> SimulatedBoard::await_touches(size_t count) const {
  return await_count(count, [this] { return touches(); });
}

}  // namespace murel::test
