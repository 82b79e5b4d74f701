#include "app/cursor_link/cal_report.h"

#include <algorithm>

#include "app/cursor_link/line_source.h"
#include "app/cursor_link/word_reader.h"
#include "base/overloaded.h"

namespace murel {
namespace {

using Kind = RawTestGeometry::Kind;

// Words of the form key=value; of a repeated key the last counts.
class KeyedWords {
 public:
  explicit KeyedWords(std::string_view text) {
    for (const std::string_view word : split_words(text)) {
      if (const size_t sign = word.find('='); sign != std::string_view::npos) {
        values_[word.substr(0, sign)] = word.substr(sign + 1);
      }
    }
  }

  std::string_view text(std::string_view key, std::string_view fallback = {}) const {
    return values_.contains(key) ? values_.at(key) : fallback;
  }

  template <class T>
  bool read(std::string_view key, T& value) const {
    return values_.contains(key) && read_word(text(key), value);
  }

  // Items that are no numbers are passed over.
  template <class T, size_t N>
  bool read_list(std::string_view key, char separator, std::array<T, N>& values) const {
    size_t count = 0;
    for (const std::string_view item : split(text(key), separator)) {
      if (T value{}; read_word(item, value) && count++ < N) {
        values[count - 1] = value;
      }
    }
    return count == N;
  }

 private:
  std::map<std::string_view, std::string_view> values_;
};

bool read_legacy_geometry(RawTestGeometry& report) {
  CaptureGeometry& capture = report.capture;
  return read_all_words(report.raw, report.target, capture.width, capture.height, capture.rotation,
                        capture.capture_width, capture.capture_height, capture.display_id);
}

bool read_keyed_geometry(RawTestGeometry& report) {
  const KeyedWords words(report.raw);
  CaptureGeometry& capture = report.capture;
  capture.selected_source = words.text("src", "unknown");
  capture.resource_orientation = parse_integer<int32_t>(words.text("res")).value_or(0);
  for (const std::string_view marker : split(words.text("degraded"), ',')) {
    if (!marker.empty() && marker != "none") {
      capture.degraded.emplace_back(marker);
    }
  }
  return words.read("target", report.target) && words.read("w", capture.width) &&
         words.read("h", capture.height) && words.read("rot", capture.rotation) &&
         words.read("capW", capture.capture_width) && words.read("capH", capture.capture_height) &&
         words.read("displayId", capture.display_id) &&
         words.read_list("win", ',', capture.window_bounds.emplace()) &&
         words.read_list("real", 'x', capture.real_metrics.emplace());
}

Result<std::optional<CalReport::Body>> read_geometry(Kind kind, std::string_view arguments,
                                                     uint32_t seq) {
  RawTestGeometry report{.kind = kind, .raw = std::string(arguments), .seq = seq};
  if (!(kind == Kind::legacy_ready ? read_legacy_geometry(report) : read_keyed_geometry(report))) {
    return fail("malformed");
  }
  return report;
}

Result<std::optional<CalReport::Body>> read_hit(std::string_view arguments) {
  RawTestHit hit;
  ObservedTouch& touch = hit.touch;
  if (!read_all_words(arguments, hit.target, touch.action_masked, touch.device_id, touch.source,
                      touch.tool_type, touch.pointer_count, touch.raw_x, touch.raw_y, touch.x,
                      touch.y, touch.event_time_ms, touch.down_time_ms)) {
    return fail("malformed");
  }
  return hit;
}

RawTestError read_error(std::string_view arguments) {
  std::string_view diagnostics = arguments;
  const std::string_view code = take_field(diagnostics);
  return {std::string(code), std::string(diagnostics), std::string(arguments)};
}

}  // namespace

void CaptureGeometry::describe_size(Fields& fields) {
  fields.add("wPx", width);
  fields.add("hPx", height);
  fields.add("rotation", rotation);
  fields.add("capW", capture_width);
  fields.add("capH", capture_height);
  fields.add("displayId", display_id);
}

void CaptureGeometry::describe_details(Fields& fields) {
  fields.add("windowBounds", window_bounds);
  fields.add("realMetrics", real_metrics);
  fields.add("selectedSource", selected_source);
  fields.add("resourceOrientation", resource_orientation);
  fields.add("degraded", degraded);
}

void RawTestGeometry::describe(Fields& fields) {
  fields.add("target", target);
  capture.describe_size(fields);
  if (kind != Kind::legacy_ready) {
    capture.describe_details(fields);
  }
  fields.add("raw", raw);
  fields.add("readySeq", seq);
}

std::string RawTestError::text() const {
  return fmt::format("{}{}{} raw={}", code, diagnostics.empty() ? "" : ":", diagnostics, raw);
}

void RawTestError::describe(Fields& fields) {
  fields.add("code", code);
  fields.add("diagnostics", diagnostics);
  fields.add("raw", raw);
}

void ObservedTouch::describe_origin(Fields& fields) {
  fields.add("actionMasked", action_masked);
  fields.add("deviceId", device_id);
  fields.add("source", source);
  fields.add("toolType", tool_type);
  fields.add("pointerCount", pointer_count);
}

void ObservedTouch::describe_position(Fields& fields) {
  fields.add("rawX", raw_x);
  fields.add("rawY", raw_y);
  fields.add("x", x);
  fields.add("y", y);
}

void ObservedTouch::describe_times(Fields& fields) {
  fields.add("eventTimeMs", event_time_ms);
  fields.add("downTimeMs", down_time_ms);
}

void RawTestHit::describe(Fields& fields) {
  fields.add("target", target);
  touch.describe_origin(fields);
  touch.describe_position(fields);
  touch.describe_times(fields);
}

Result<std::optional<CalReport::Body>> CalReport::read(std::string_view command,
                                                       std::string_view arguments, uint32_t seq) {
  if (command == "ERROR") {
    return read_error(arguments);
  }
  if (command == "RAW_TEST_HIT") {
    return read_hit(arguments);
  }
  if (command == "RAW_TEST_READY") {
    return read_geometry(Kind::legacy_ready, arguments, seq);
  }
  if (command == "RAW_TEST_READY2") {
    return read_geometry(Kind::ready, arguments, seq);
  }
  if (command == "RAW_TEST_GEOM") {
    return read_geometry(Kind::probe_answer, arguments, seq);
  }
  return std::nullopt;
}

std::string_view CalReport::kind() const {
  static constexpr auto kGeometryKinds = names("rawTestReady", "rawTestReady2", "rawTestGeom");
  return std::visit(Overloaded{[](const RawTestGeometry& report) {
                                 return kGeometryKinds[static_cast<size_t>(report.kind)];
                               },
                               [](const RawTestError&) { return std::string_view("rawTestError"); },
                               [](const RawTestHit&) { return std::string_view("rawTestHit"); }},
                    body);
}

void CalReport::describe(Fields& fields) {
  fields.add("sessionId", session_id);
  std::visit([&](auto& report) { report.describe(fields); }, body);
}

}  // namespace murel
