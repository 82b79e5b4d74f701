#include "app/capture/mapping_window.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"

namespace murel {
namespace {

constexpr Logger kLog{"murel_lib::mapping_window"};
// The page's style sheet has the same figure.
constexpr double kTitleBarHeight = 28;

Result<> with_code(std::string_view code, const Result<>& outcome) {
  return outcome ? outcome : fail("{}: {}", code, outcome.error());
}

Result<> fit_width(Window& window, double aspect) {
  const Result<double> scale = window.scale_factor();
  MUREL_TRY(scale);
  const Result<PhysicalSize> size = window.inner_size();
  MUREL_TRY(size);
  const double height = size->height / *scale;
  return window.set_size({std::max(aspect * (height - kTitleBarHeight), 1.0), height});
}

}  // namespace

void MappingWindowOpenArgs::describe(Fields& fields) {
  fields.record("MappingWindowOpenArgs");
  fields.required("width", width);
  fields.required("height", height);
}

void MappingWindowResizeArgs::describe(Fields& fields) {
  fields.record("MappingWindowResizeArgs");
  fields.required("aspect", aspect);
}

Result<> MappingWindow::open(const MappingWindowOpenArgs& args) {
  const LogicalSize size{args.width, args.height};
  if (size.width <= 0 || size.height <= 0) {
    return fail("mapping_window_bad_size");
  }
  if (const std::shared_ptr<Window> window = windows_.find_window(kMappingWindow)) {
    MUREL_TRY(with_code("mapping_window_resize_failed", window->set_size(size)));
    return with_code("mapping_window_focus_failed", window->focus());
  }
  const auto created = windows_.create_window(
      {.label = std::string(kMappingWindow), .size = size, .minimum_size = {280, 280}});
  if (!created) {
    return fail("mapping_window_open_failed: {}", created.error());
  }
  kLog.info("mapping window opened width={} height={}", size.width, size.height);
  return {};
}

Result<> MappingWindow::resize(const MappingWindowResizeArgs& args) {
  if (!std::isfinite(args.aspect) || args.aspect <= 0) {
    return fail("mapping_window_bad_aspect");
  }
  const std::shared_ptr<Window> window = windows_.find_window(kMappingWindow);
  return window ? with_code("mapping_window_resize_failed", fit_width(*window, args.aspect))
                : Result<>();
}

Result<> MappingWindow::close() {
  const std::shared_ptr<Window> window = windows_.find_window(kMappingWindow);
  return window ? with_code("mapping_window_close_failed", window->close()) : Result<>();
}

void MappingWindow::destroyed_hook(std::string_view label) {
  if (label == kMappingWindow) {
    events_.emit_to(kMainWindow, "murel://mapping-window", Json::object({{"event", "destroyed"}}));
  } else if (label == kMainWindow) {
    if (const Result<> closed = close(); !closed) {
      kLog.warn("close mapping window after main destroyed failed: {}", closed.error());
    }
  }
}

}  // namespace murel
