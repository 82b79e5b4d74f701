// The arithmetic of cursor confinement. The page's numbers may be anything, so all of it saturates.
#pragma once

#include "base/json_record.h"
#include "pal/pointer.h"

namespace murel {

// Measured from the top left corner of a window's client area.
struct ClipRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  void describe(Fields& fields);
};

// From device pixels to 96ths of an inch, in which a clip follows its window to another monitor.
ClipRect to_standard_dpi(const ClipRect& clip, uint32_t dpi);
// And back, onto the screen.
ScreenRect to_screen(const ClipRect& clip, const ScreenRect& client_area, uint32_t dpi);

bool is_near_edge(const ScreenRect& rect, ScreenPoint point);
ScreenPoint centre_of(const ScreenRect& rect);
// Always inside a valid rectangle.
ScreenPoint rect_point_at_percent(const ScreenRect& rect, double x, double y);

// [left, top, right, bottom].
template <>
struct JsonCodec<ScreenRect> {
  static Json write(const ScreenRect& rect) {
    return Json::array({rect.left, rect.top, rect.right, rect.bottom});
  }
};

}  // namespace murel
