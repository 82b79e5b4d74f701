#include "tests/cursor_link/link_fixture.h"

namespace murel::test {

WiredLanPhone::WiredLanPhone(CursorLinkState& state, uint16_t port, PhoneTraits traits)
    : CompanionApp(std::move(traits), [this, &state, port](std::string_view line) {
        state.handle_datagram(bytes_of(line), {*this, {"192.168.1.20", port}});
      }) {}

Result<> WiredLanPhone::send_to(const Endpoint& /*target*/, ByteView bytes,
                                WhenFull /*when_full*/) {
  receive(bytes);
  return {};
}

WiredBridgePhone::WiredBridgePhone(CursorLinkState& state, PhoneTraits traits)
    : CompanionApp(std::move(traits),
                   [this](std::string_view line) {
                     attachment.on_message(app_link::Text{std::string(line)});
                   }),
      attachment(state, std::shared_ptr<BridgeLink>(this, [](BridgeLink* /*unowned*/) {})) {}

Result<> WiredBridgePhone::send_line(std::string_view line) {
  receive(bytes_of(line));
  return {};
}

bool WiredBridgePhone::send_cursor_packet(const CursorPacketBytes& packet,
                                          CursorPacketRole /*role*/, uint64_t /*sample_us*/) {
  receive(packet);
  return true;
}

void WiredBridgePhone::send_blob_ack(uint32_t /*transfer_id*/, uint32_t next_index) {
  blob_acks.push_back(next_index);
}

void FakeHidSession::start(std::string owner, std::function<void(ByteView)> deliver) {
  owner_ = std::move(owner);
  deliver_ = std::move(deliver);
  running_ = true;
}

Result<> FakeHidSession::send_touch(ByteView report) {
  if (!running_) {
    return fail("session_not_running");
  }
  deliver_(report);
  return {};
}

LinkFixture::LinkFixture() {
  link.record()->cursor_port = 8422;
  state.set_upload_port(8421);
  state.hooks.lan_address = [this] { return lan_address; };
  state.hooks.upload_image = [this](const PhoneImage& image) { uploads.push(image); };
  state.hooks.note_gear_change = [this](std::optional<uint32_t> from_hz, uint32_t to_hz) {
    gear_changes.emplace_back(from_hz, to_hz);
    return "run-7";
  };
}

LinkLog::Console LinkFixture::console() {
  return [this](std::string_view line) {
    const std::lock_guard lock(log_mutex_);
    log_ += line;
  };
}

CompanionApp& LinkFixture::stranger(PhoneTraits traits) {
  return lan_phones_.emplace_back(state, static_cast<uint16_t>(5000 + lan_phones_.size()),
                                  std::move(traits));
}

CompanionApp& LinkFixture::paired_phone(PhoneTraits traits) {
  CompanionApp& phone = stranger(std::move(traits));
  phone.hello(must(state.start_pairing()).token);
  return phone;
}

WiredBridgePhone& LinkFixture::bridge_phone(PhoneTraits traits) {
  state.stream.on_route_change(CursorRoute::esp32_usb, 1);
  return bridge_phones_.emplace_back(state, std::move(traits));
}

std::string LinkFixture::log() const {
  const std::lock_guard lock(log_mutex_);
  return log_;
}

}  // namespace murel::test
