// The eight bytes that move or hide the phone's cursor:
//
//   01 | flags | sequence (u16) | x (u16) | y (u16)
#pragma once

#include "app/serial/app_link_frame.h"

namespace murel {

// On the scale of a touch, 0 to 32767.
struct CursorPosition {
  // What lies outside the screen goes to its edge, and NaN to 0.
  static CursorPosition from_percent(double x, double y);

  uint16_t x = 0;
  uint16_t y = 0;

  bool operator==(const CursorPosition&) const = default;
};

enum class CursorLook : uint8_t { hidden = 0, visible = 1, flashing = 3 };

CursorPacketBytes make_cursor_packet(CursorLook look, uint16_t sequence, CursorPosition position);

// A position of the stream may be replaced by a newer one on its way; an edge (show, hide, tap
// flash) may not.
enum class CursorPacketRole { stream, edge };

}  // namespace murel
