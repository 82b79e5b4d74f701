// What a phone may send, a message a line: as a stranger and as the paired phone, on the LAN and
// through the bridge. A line that begins with a blob's frame type is that frame.
#include "app/cursor_link/bridge_attachment.h"
#include "base/text.h"
#include "fuzz/target.h"
#include "tests/support/basics/basics.h"
#include "tests/support/basics/manual_clock.h"

namespace murel::fuzz {
namespace {

// Everything around the link, taking whatever it is given.
struct Surroundings final : EventSink, TouchOutput, DatagramSender, BridgeLink {
  void emit(std::string_view /*event*/, const Json& payload) override { payload.dump(); }
  void emit_to(std::string_view /*window*/, std::string_view event, const Json& payload) override {
    emit(event, payload);
  }

  bool is_running() const override { return true; }
  bool owner_is(std::string_view /*owner*/) const override { return false; }
  Result<> send_touch(ByteView /*report*/) override { return {}; }
  void shutdown() override {}

  Result<> send_to(const Endpoint& /*target*/, ByteView /*bytes*/,
                   WhenFull /*when_full*/) override {
    return {};
  }
  Result<> send_line(std::string_view /*line*/) override { return {}; }
  bool send_cursor_packet(const CursorPacketBytes&, CursorPacketRole, uint64_t) override {
    return true;
  }
  void send_blob_ack(uint32_t /*transfer_id*/, uint32_t /*next_index*/) override {}
  void note_admission() override {}
};

void check_log_line(std::string_view line) {
  require(!contains(trim_end(line), "\n"), "a phone cannot forge a line of the log");
}

void send_on_lan(CursorLinkState& state, Surroundings& around, std::string_view key,
                 const std::vector<std::string_view>& lines) {
  const LineSource phone(around, {"192.168.1.20", 1});
  const LineSource stranger(around, {"192.168.1.66", 1});
  state.handle_datagram(bytes_of(fmt::format("HELLO {} {}", key, lines.front())), phone);
  for (const std::string_view line : lines) {
    state.handle_datagram(bytes_of(line), stranger);
    state.handle_datagram(bytes_of(line), phone);
  }
}

void send_through_bridge(CursorLinkState& state, const std::shared_ptr<Surroundings>& around,
                         const std::vector<std::string_view>& lines) {
  state.stream.on_route_change(CursorRoute::esp32_usb, 1);
  BridgeAttachment attachment(state, around);
  attachment.on_message(app_link::Text{fmt::format("HELLO - {}", lines.front())});
  AppLinkDecoder decoder;
  for (const std::string_view line : lines) {
    const ByteView bytes = bytes_of(line);
    if (bytes.empty() || bytes[0] < 0x10 || bytes[0] > 0x13) {
      attachment.on_message(app_link::Text{std::string(line)});
    } else if (const std::optional<AppLinkMessage> message = decoder.decode(
                   {static_cast<FrameType>(bytes[0]), 0, Bytes(bytes.begin() + 1, bytes.end())},
                   {})) {
      attachment.on_message(*message);
    }
    attachment.on_idle();
  }
  attachment.on_lost();
}

}  // namespace
}  // namespace murel::fuzz

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace murel;
  const test::TempFolder folder;
  const Folders folders = folder.folders();
  const auto around = std::make_shared<fuzz::Surroundings>();
  test::ManualClock clock;
  SerialDiagnostics diagnostics;
  CursorLinkState state(*around, clock, folders, diagnostics, *around, fuzz::check_log_line);
  state.hooks.lan_address = [] { return "192.168.1.5"; };
  state.link.record()->cursor_port = 8422;
  state.set_upload_port(8421);

  // The first line is what the phone says about itself in its HELLO.
  const std::vector<std::string_view> lines = split(text_of({data, size}), '\n');
  fuzz::send_on_lan(state, *around, state.start_pairing().value().token, lines);
  fuzz::send_through_bridge(state, around, lines);
  return 0;
}
