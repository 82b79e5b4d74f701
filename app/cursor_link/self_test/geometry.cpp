#include "app/cursor_link/self_test/geometry.h"

#include <algorithm>
#include <cmath>

namespace murel {
namespace {

constexpr double kAspectTolerance = 0.02;
// Lets a touch at 0 % or 100 % stay on the content's edge in spite of rounding.
constexpr double kEdgeSlack = 1e-9;
constexpr double kLeastTolerancePx = 8;
constexpr double kToleranceOfBox = 0.015;

PlanePoint operator+(PlanePoint a, PlanePoint b) { return {a.x + b.x, a.y + b.y}; }
PlanePoint operator-(PlanePoint a, PlanePoint b) { return {a.x - b.x, a.y - b.y}; }
PlanePoint operator*(PlanePoint a, PlanePoint b) { return {a.x * b.x, a.y * b.y}; }
PlanePoint operator/(PlanePoint a, PlanePoint b) { return {a.x / b.x, a.y / b.y}; }
PlanePoint both(double value) { return {value, value}; }

bool is_size(PlanePoint size) {
  return std::isfinite(size.x) && std::isfinite(size.y) && size.x > 0 && size.y > 0;
}

bool differ_by_over_a_pixel(PlanePoint a, PlanePoint b) {
  return std::abs(a.x - b.x) > 1 || std::abs(a.y - b.y) > 1;
}

PlanePoint turned(PlanePoint size, uint64_t rotation) {
  return rotation == 90 || rotation == 270 ? size.swapped() : size;
}

PlanePoint size_of(const CaptureGeometry& capture) {
  return {static_cast<double>(capture.width), static_cast<double>(capture.height)};
}

// From the members "<name>Width" and "<name>Height".
PlanePoint read_size(const Json& object, const std::string& name) {
  return {object[name + "Width"].as_double().value_or(0),
          object[name + "Height"].as_double().value_or(0)};
}

bool is_trusted(const Json& display_state) {
  return display_state["effectiveSizeTrust"] == "trusted";
}

const Json* target_display(const Json& display_state) {
  const int64_t id = display_state["targetDisplayId"].as_i64().value_or(-1);
  const Json::Array& displays = display_state["externalDisplays"].elements();
  const auto found = std::ranges::find_if(
      displays, [&](const Json& display) { return display["displayId"].as_i64() == id; });
  if (found != displays.end()) {
    return &*found;
  }
  return displays.size() == 1 ? &displays.front() : nullptr;
}

Result<GeometryModel> external_model(const Json& display_state, GeometryKind kind) {
  const Json* const target = target_display(display_state);
  if (target == nullptr) {
    return fail("topology_ambiguous");
  }
  const bool mirrored = kind == GeometryKind::mirror;
  const PlanePoint display = read_size(*target, "logical");
  const GeometryModel model{kind, read_size(*target, "physical"), display,
                            mirrored ? read_size(display_state, "effectiveLogical") : display};
  if (!is_size(model.panel) || !is_size(model.display) || !is_size(model.content) ||
      (mirrored && !is_trusted(display_state))) {
    return fail("display_params_untrusted");
  }
  return model;
}

// Some phones give their panel's size turned by a quarter.
PlanePoint oriented_like(PlanePoint native, PlanePoint natural) {
  const auto aspect = [](PlanePoint size) {
    return std::max(size.x, size.y) / std::min(size.x, size.y);
  };
  const bool crosswise = (natural.x > natural.y) != (native.x > native.y);
  const bool same_shape =
      std::abs(aspect(native) - aspect(natural)) / aspect(natural) <= kAspectTolerance;
  return crosswise && same_shape ? native.swapped() : native;
}

Result<GeometryModel> internal_model(const Json& display_state, const CaptureGeometry& capture,
                                     GeometryKind kind) {
  const PlanePoint natural = turned(size_of(capture), capture.rotation);
  const PlanePoint native = read_size(display_state, "native");
  if (!is_trusted(display_state) || !is_size(natural) || !is_size(native)) {
    return fail("display_params_untrusted");
  }
  return GeometryModel{kind, oriented_like(native, natural), natural, natural, capture.rotation};
}

// As large as it can be without changing shape, and centred.
BoxRect fit(PlanePoint inner, PlanePoint outer) {
  if (!is_size(inner) || !is_size(outer)) {
    return {};
  }
  const PlanePoint size = both(std::min(outer.x / inner.x, outer.y / inner.y)) * inner;
  return {(outer - size) / both(2), size};
}

bool is_in_unit_range(double value) { return value >= -kEdgeSlack && value <= 1 + kEdgeSlack; }

PlanePoint rotated(PlanePoint unit, uint16_t rotation) {
  switch (rotation) {
    case 90: return {unit.y, 1 - unit.x};
    case 180: return {1 - unit.x, 1 - unit.y};
    case 270: return {1 - unit.y, unit.x};
    default: return unit;
  }
}

bool is_outside_window(const CaptureGeometry& capture, PlanePoint position) {
  if (!capture.window_bounds || std::ranges::count(capture.degraded, "not_fullscreen") == 0) {
    return false;
  }
  const auto [left, top, right, bottom] = *capture.window_bounds;
  return position.x < left || position.x > right || position.y < top || position.y > bottom;
}

bool is_within_tolerance(double error, double box_side) {
  return error <= std::max(kLeastTolerancePx, kToleranceOfBox * box_side);
}

}  // namespace

Result<GeometryModel> self_test_geometry_model(const Json& display_state,
                                               const CaptureGeometry& capture) {
  if (display_state.find("defaultDisplay") == nullptr) {
    return fail("display_params_untrusted");
  }
  const std::string_view topology = display_state["topologyKind"].text();
  if (topology == "desktop") {
    return external_model(display_state, GeometryKind::dex);
  }
  if (topology == "mirror" || topology == "mirror_override") {
    return external_model(display_state, GeometryKind::mirror);
  }
  if (topology == "internal") {
    return internal_model(display_state, capture, GeometryKind::internal);
  }
  if (topology == "internal_override") {
    return internal_model(display_state, capture, GeometryKind::internal_override);
  }
  return fail("topology_ambiguous");
}

Expectation self_test_derive_expectation(const SelfTestDirectionRecord& record,
                                         PlanePoint percent) {
  if (!record.geometry) {
    return {ExpectationKind::capture_mismatch};
  }
  const GeometryModel& model = *record.geometry;
  const BoxRect display_on_panel = fit(model.display, model.panel);
  const BoxRect content_on_display = fit(model.content, model.display);
  const BoxRect box = model.kind == GeometryKind::dex
                          ? content_on_display
                          : BoxRect{.size = turned(model.content, model.rotation)};
  if (differ_by_over_a_pixel(box.size, size_of(record.ready.capture))) {
    return {.kind = ExpectationKind::capture_mismatch, .box = box};
  }

  const PlanePoint scale = display_on_panel.size / model.display;
  const PlanePoint content_start = display_on_panel.origin + content_on_display.origin * scale;
  const PlanePoint unit =
      (model.panel * percent / both(100) - content_start) / (content_on_display.size * scale);
  if (!is_in_unit_range(unit.x) || !is_in_unit_range(unit.y)) {
    return {ExpectationKind::miss};
  }

  const PlanePoint clamped{std::clamp(unit.x, 0.0, 1.0), std::clamp(unit.y, 0.0, 1.0)};
  const PlanePoint position = rotated(clamped, model.rotation) * box.size + box.origin;
  const bool unseen = is_outside_window(record.ready.capture, position);
  return {unseen ? ExpectationKind::unobserved : ExpectationKind::hit, position, box};
}

DeriveInfo self_test_judge_point(const Expectation& expectation,
                                 const std::optional<LandInfo>& land) {
  DeriveInfo judged{.expectation = expectation};
  if (expectation.kind == ExpectationKind::hit && land) {
    judged.error_x = std::abs(land->touch.raw_x - expectation.position.x);
    judged.error_y = std::abs(land->touch.raw_y - expectation.position.y);
    judged.ok = is_within_tolerance(*judged.error_x, expectation.box.size.x) &&
                is_within_tolerance(*judged.error_y, expectation.box.size.y);
  } else {
    judged.ok = expectation.kind == ExpectationKind::unobserved ||
                (expectation.kind == ExpectationKind::miss && !land);
  }
  return judged;
}

bool runtime_geometry_disagrees(const SelfTestDirectionRecord& record) {
  const std::optional<GeometryModel>& model = record.geometry;
  if (!model || model->kind == GeometryKind::dex || model->kind == GeometryKind::mirror) {
    return false;
  }
  const PlanePoint size = read_size(record.display_state, "effectiveLogical");
  const std::optional<uint64_t> rotation =
      record.display_state["defaultDisplay"]["rotation"].as_u64();
  return is_size(size) && rotation &&
         (*rotation != record.ready.capture.rotation ||
          differ_by_over_a_pixel(turned(size, *rotation), model->display));
}

std::optional<int32_t> display_state_other_display_id(const Json& display_state, int32_t id) {
  std::vector<Json> candidates{display_state["targetDisplayId"]};
  for (const Json& display : display_state["externalDisplays"].elements()) {
    candidates.push_back(display["displayId"]);
  }
  for (const Json& candidate : candidates) {
    if (const int32_t other = from_json<int32_t>(candidate).value_or(id); other != id) {
      return other;
    }
  }
  return std::nullopt;
}

}  // namespace murel
