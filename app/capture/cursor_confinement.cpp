#include "app/capture/cursor_confinement.h"

#include <utility>

namespace murel {
namespace {

constexpr Duration kCheckInterval = 50ms;

}  // namespace

void CursorConfinement::Status::describe(Fields& fields) {
  fields.add("warps", warps);
  fields.add("reclips", reclips);
  fields.add("clipExpected", expected);
  fields.add("clipActual", actual);
}

void CursorConfinement::confine(WindowId window, CaptureMode mode,
                                const std::optional<ClipRect>& clip) {
  const std::lock_guard lock(mutex_);
  window_ = window;
  mode_ = mode;
  clip_ = clip && mode == CaptureMode::confined
              ? std::optional(to_standard_dpi(*clip, pointer_.dpi(window)))
              : std::nullopt;
  last_check_ = steady_now();
  const std::optional<ScreenRect> rect = target_rect();
  if (!rect) {
    return;
  }
  expected_ = *rect;
  if (const Result<> clipped = pointer_.clip(rect); clipped) {
    voice_.log.info("{} ClipCursor applied left={} top={} right={} bottom={} fg_is_ours={}",
                    voice_.prefix, rect->left, rect->top, rect->right, rect->bottom,
                    pointer_.foreground_window() == window);
  } else {
    voice_.log.warn("{} ClipCursor failed: {}", voice_.prefix, clipped.error());
  }
}

void CursorConfinement::release() {
  const std::lock_guard lock(mutex_);
  mode_ = CaptureMode::off;
  expected_ = {};
  if (const Result<> freed = pointer_.clip(std::nullopt); !freed) {
    voice_.log.warn("{} ClipCursor(None) failed: {}", voice_.prefix, freed.error());
  }
}

void CursorConfinement::reset_counters() {
  const std::lock_guard lock(mutex_);
  warps_ = reclips_ = 0;
}

void CursorConfinement::maintain(Instant now) {
  const std::lock_guard lock(mutex_);
  if (now - last_check_ >= kCheckInterval) {
    last_check_ = now;
    reclip();
  }
  if (mode_ == CaptureMode::raw && expected_.is_valid()) {
    keep_off_edges();
  }
}

void CursorConfinement::place_cursor(double x, double y) {
  const std::lock_guard lock(mutex_);
  if (expected_.is_valid()) {
    pointer_.move_to(rect_point_at_percent(expected_, x, y));
  }
}

CursorConfinement::Status CursorConfinement::status() const {
  const std::lock_guard lock(mutex_);
  return {warps_, reclips_, expected_.is_valid() ? std::optional(expected_) : std::nullopt,
          pointer_.current_clip()};
}

uint64_t CursorConfinement::warps() const {
  const std::lock_guard lock(mutex_);
  return warps_;
}

std::optional<ScreenRect> CursorConfinement::target_rect() const {
  const auto area = mode_ != CaptureMode::off ? pointer_.client_area(window_) : std::nullopt;
  return area && clip_ ? to_screen(*clip_, *area, pointer_.dpi(window_)) : area;
}

void CursorConfinement::reclip() {
  const std::optional<ScreenRect> rect = target_rect();
  if (!rect) {
    return;
  }
  const ScreenRect previous = std::exchange(expected_, *rect);
  if (pointer_.foreground_window() != window_ || pointer_.current_clip() == rect) {
    return;
  }
  if (previous.is_valid() && previous == rect) {
    ++reclips_;
  }
  if (const Result<> clipped = pointer_.clip(rect); !clipped) {
    voice_.log.warn("{} re-clip failed: {}", voice_.prefix, clipped.error());
  }
}

void CursorConfinement::keep_off_edges() {
  if (const auto point = pointer_.position(); point && is_near_edge(expected_, *point)) {
    ++warps_;
    pointer_.move_to(centre_of(expected_));
  }
}

}  // namespace murel
