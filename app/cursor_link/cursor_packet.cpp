#include "app/cursor_link/cursor_packet.h"

#include <algorithm>
#include <cmath>

#include "app/runtime_engine/engine_sinks.h"
#include "base/numbers.h"

namespace murel {
namespace {

uint16_t scaled(double percent) {
  return saturating_cast<uint16_t>(
      std::round(std::min(percent, 100.0) / 100 * kMaxTouchCoordinate));
}

}  // namespace

CursorPosition CursorPosition::from_percent(double x, double y) { return {scaled(x), scaled(y)}; }

CursorPacketBytes make_cursor_packet(CursorLook look, uint16_t sequence, CursorPosition position) {
  CursorPacketBytes packet{1, static_cast<uint8_t>(look)};
  write_le(packet, 2, sequence);
  write_le(packet, 4, position.x);
  write_le(packet, 6, position.y);
  return packet;
}

}  // namespace murel
