#include "app/capture/rectangles.h"

#include <algorithm>
#include <cmath>

#include "base/numbers.h"

namespace murel {
namespace {

constexpr int64_t kLeastEdgeMargin = 8;

// In floating point, so that a distance beyond the range still ends at its edge.
int32_t moved_by(int32_t origin, double distance) {
  return std::isnan(distance) ? origin : saturating_cast<int32_t>(origin + std::round(distance));
}

double scale_of(uint32_t dpi) { return static_cast<double>(dpi) / PointerSystem::kStandardDpi; }

}  // namespace

void ClipRect::describe(Fields& fields) {
  fields.record("ClipRect");
  fields.required("x", x);
  fields.required("y", y);
  fields.required("width", width);
  fields.required("height", height);
}

ClipRect to_standard_dpi(const ClipRect& clip, uint32_t dpi) {
  const double scale = scale_of(std::max(dpi, PointerSystem::kStandardDpi));
  return {clip.x / scale, clip.y / scale, clip.width / scale, clip.height / scale};
}

ScreenRect to_screen(const ClipRect& clip, const ScreenRect& client_area, uint32_t dpi) {
  const double scale = scale_of(dpi);
  return {moved_by(client_area.left, clip.x * scale), moved_by(client_area.top, clip.y * scale),
          moved_by(client_area.left, (clip.x + clip.width) * scale),
          moved_by(client_area.top, (clip.y + clip.height) * scale)};
}

bool is_near_edge(const ScreenRect& rect, ScreenPoint point) {
  const int64_t margin_x = std::max(rect.width() / 20, kLeastEdgeMargin);
  const int64_t margin_y = std::max(rect.height() / 20, kLeastEdgeMargin);
  return point.x < rect.left + margin_x || point.x > rect.right - margin_x ||
         point.y < rect.top + margin_y || point.y > rect.bottom - margin_y;
}

ScreenPoint centre_of(const ScreenRect& rect) {
  return {static_cast<int32_t>(rect.left + rect.width() / 2),
          static_cast<int32_t>(rect.top + rect.height() / 2)};
}

ScreenPoint rect_point_at_percent(const ScreenRect& rect, double x, double y) {
  if (!rect.is_valid()) {
    return {rect.left, rect.top};
  }
  const auto along = [](int32_t start, int32_t end, double percent) {
    const double length = static_cast<double>(end) - start;
    return std::clamp(moved_by(start, length * percent / 100), start, end - 1);
  };
  return {along(rect.left, rect.right, x), along(rect.top, rect.bottom, y)};
}

}  // namespace murel
