// A point or a displacement, in percent of the phone's screen or in its pixels.
#pragma once

#include <cmath>

#include "base/json_record.h"

namespace murel::engine {

struct Position {
  double x = 0;
  double y = 0;

  void describe(Fields& fields) {
    fields.record("Position");
    fields.add("x", x);
    fields.add("y", y);
  }

  bool operator==(const Position&) const = default;
  Position operator+(Position other) const { return {x + other.x, y + other.y}; }
  Position operator-(Position other) const { return {x - other.x, y - other.y}; }
  Position operator*(double factor) const { return {x * factor, y * factor}; }
  Position operator/(double divisor) const { return {x / divisor, y / divisor}; }

  double length() const { return std::sqrt(x * x + y * y); }
  Position truncated() const { return {std::trunc(x), std::trunc(y)}; }
  bool is_finite() const { return std::isfinite(x) && std::isfinite(y); }
};

inline constexpr Position kScreenMiddle{50, 50};

// std::clamp for bounds that come from a profile: they may be crossed, and then `high` wins.
// What is not a number becomes `low`.
inline double bounded(double value, double low, double high) {
  return std::fmin(high, std::fmax(value, low));
}

}  // namespace murel::engine
