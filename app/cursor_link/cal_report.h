// What the phone reports during a raw-touch test. The figures are the phone's, passed on as given.
#pragma once

#include <variant>

#include "base/json_record.h"

namespace murel {

// Of the surface on which the phone captures touches. An older app gives only the first six.
struct CaptureGeometry {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t rotation = 0;
  uint32_t capture_width = 0;
  uint32_t capture_height = 0;
  int32_t display_id = 0;
  // Left, top, right, bottom.
  std::optional<std::array<double, 4>> window_bounds;
  std::optional<std::array<uint32_t, 2>> real_metrics;
  std::optional<std::string> selected_source;
  std::optional<int32_t> resource_orientation;
  std::vector<std::string> degraded;

  bool operator==(const CaptureGeometry&) const = default;
  // The keys that every form has, and those of the newer forms.
  void describe_size(Fields& fields);
  void describe_details(Fields& fields);
};

struct RawTestGeometry {
  enum class Kind { legacy_ready, ready, probe_answer };

  Kind kind = Kind::ready;
  std::string target;
  CaptureGeometry capture;
  std::string raw;
  uint32_t seq = 0;

  void describe(Fields& fields);
};

struct RawTestError {
  std::string code;
  std::string diagnostics;
  std::string raw;

  std::string text() const;
  void describe(Fields& fields);
};

struct ObservedTouch {
  int32_t action_masked = 0;
  int32_t device_id = 0;
  uint32_t source = 0;
  int32_t tool_type = 0;
  uint32_t pointer_count = 0;
  double raw_x = 0;
  double raw_y = 0;
  double x = 0;
  double y = 0;
  uint64_t event_time_ms = 0;
  uint64_t down_time_ms = 0;

  // The event and the artifact list these groups in different orders.
  void describe_origin(Fields& fields);
  void describe_position(Fields& fields);
  void describe_times(Fields& fields);
};

struct RawTestHit {
  std::string target;
  ObservedTouch touch;

  void describe(Fields& fields);
};

struct CalReport {
  using Body = std::variant<RawTestGeometry, RawTestError, RawTestHit>;

  // None for a sub-command that is no report; an error when the arguments do not read.
  static Result<std::optional<Body>> read(std::string_view command, std::string_view arguments,
                                          uint32_t seq);

  std::string session_id;
  Body body;

  // For the page.
  std::string_view kind() const;
  void describe(Fields& fields);
};

}  // namespace murel
