// The control requests of Android Open Accessory 2.0.
#pragma once

#include "app/usb/usb_backend.h"
#include "base/time.h"

namespace murel::aoa {

// The phone needs this long to set a HID device up; a report that comes sooner is refused.
inline constexpr Duration kHidSettleTime = 100ms;

inline ControlRequest get_protocol() {
  return {.direction = ControlRequest::Direction::in, .request = 51, .length = 2};
}
// None for a reply that is too short.
inline std::optional<uint16_t> protocol_in(ByteView reply) {
  return reply.size() >= 2 ? std::optional(read_le<uint16_t>(reply)) : std::nullopt;
}

// The string goes with its terminator, so it must outlive the request.
inline ControlRequest send_string(uint16_t index, const char* text) {
  return {
      .request = 52, .index = index, .data = bytes_of({text, std::string_view(text).size() + 1})};
}
inline ControlRequest start_accessory() { return {.request = 53}; }

inline ControlRequest register_hid(uint16_t id, ByteView descriptor) {
  return {.request = 54, .value = id, .index = static_cast<uint16_t>(descriptor.size())};
}
inline ControlRequest unregister_hid(uint16_t id) { return {.request = 55, .value = id}; }
inline ControlRequest set_report_descriptor(uint16_t id, ByteView descriptor) {
  return {.request = 56, .value = id, .data = descriptor};
}
inline ControlRequest send_hid_event(uint16_t id, ByteView report) {
  return {.request = 57, .value = id, .data = report};
}

}  // namespace murel::aoa
