#include "app/cursor_link/line_source.h"

#include "base/text.h"

namespace murel {

std::string LineSource::text() const {
  return bridge_ ? "usb(Esp32Usb)" : fmt::format("lan({})", address_.text());
}

Result<> LineSource::send_line(std::string_view line, WhenFull when_full) const {
  return bridge_ ? bridge_->send_line(line) : socket_->send_to(address_, bytes_of(line), when_full);
}

bool LineSource::send_cursor_packet(const CursorPacketBytes& packet, CursorPacketRole role,
                                    uint64_t sample_us) const {
  return bridge_ ? bridge_->send_cursor_packet(packet, role, sample_us)
                 : socket_->send_to(address_, packet, WhenFull::give_up).has_value();
}

PhoneLine PhoneLine::parse(std::string_view text, const LineSource& source) {
  const std::string_view token = take_field(text);
  const std::string_view argument = take_field(text);
  return {source, token, argument, trim(text)};
}

std::string_view take_field(std::string_view& text) {
  const std::string_view field = text.substr(0, text.find(' '));
  text.remove_prefix(std::min(text.size(), field.size() + 1));
  return field;
}

}  // namespace murel
