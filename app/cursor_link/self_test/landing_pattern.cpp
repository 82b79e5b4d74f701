#include "app/cursor_link/self_test/landing_pattern.h"

#include <algorithm>
#include <cmath>

namespace murel {
namespace {

// Positions here run from 0 to 1 across the content box.
constexpr double kPositionTolerance = 0.015;
constexpr double kScaleTolerance = 0.02;
constexpr double kMostResidual = 0.03;
constexpr size_t kLeastLandedPercent = 60;

struct Pair {
  PlanePoint expected;
  PlanePoint observed;
};

struct Pattern {
  DirectionVerdict verdict;
  PlanePoint (*moved)(PlanePoint);
};

constexpr Pattern kPatterns[] = {
    {DirectionVerdict::axis_swapped,
     [](PlanePoint p) {
       return PlanePoint{p.y, p.x};
     }},
    {DirectionVerdict::x_flipped,
     [](PlanePoint p) {
       return PlanePoint{1 - p.x, p.y};
     }},
    {DirectionVerdict::y_flipped,
     [](PlanePoint p) {
       return PlanePoint{p.x, 1 - p.y};
     }},
    {DirectionVerdict::rot180,
     [](PlanePoint p) {
       return PlanePoint{1 - p.x, 1 - p.y};
     }},
    {DirectionVerdict::rot90,
     [](PlanePoint p) {
       return PlanePoint{p.y, 1 - p.x};
     }},
    {DirectionVerdict::rot270,
     [](PlanePoint p) {
       return PlanePoint{1 - p.y, p.x};
     }},
};

struct Line {
  double slope;
  double intercept;
};

PlanePoint within(const BoxRect& box, PlanePoint position) {
  return {(position.x - box.origin.x) / box.size.x, (position.y - box.origin.y) / box.size.y};
}

bool follow(std::span<const Pair> pairs, const Pattern& pattern) {
  return std::ranges::all_of(pairs, [&](const Pair& pair) {
    const PlanePoint moved = pattern.moved(pair.expected);
    return std::abs(pair.observed.x - moved.x) <= kPositionTolerance &&
           std::abs(pair.observed.y - moved.y) <= kPositionTolerance;
  });
}

// Least squares along one axis; none unless every landing lies close to the line.
std::optional<Line> self_test_line_fit(std::span<const Pair> pairs, double PlanePoint::*axis) {
  if (pairs.size() < 3) {
    return std::nullopt;
  }
  double mean_expected = 0;
  double mean_observed = 0;
  for (const auto& [expected, observed] : pairs) {
    mean_expected += expected.*axis / static_cast<double>(pairs.size());
    mean_observed += observed.*axis / static_cast<double>(pairs.size());
  }
  double spread = 0;
  double covariance = 0;
  for (const auto& [expected, observed] : pairs) {
    spread += (expected.*axis - mean_expected) * (expected.*axis - mean_expected);
    covariance += (expected.*axis - mean_expected) * (observed.*axis - mean_observed);
  }
  if (spread <= 1e-12) {
    return std::nullopt;
  }
  const double slope = covariance / spread;
  const Line line{slope, mean_observed - slope * mean_expected};
  const bool close = std::ranges::all_of(pairs, [&](const Pair& pair) {
    const double on_line = line.slope * (pair.expected.*axis) + line.intercept;
    return std::abs(pair.observed.*axis - on_line) <= kMostResidual;
  });
  return close ? std::optional(line) : std::nullopt;
}

DirectionVerdict classify_by_lines(std::span<const Pair> pairs) {
  const std::optional<Line> x = self_test_line_fit(pairs, &PlanePoint::x);
  const std::optional<Line> y = self_test_line_fit(pairs, &PlanePoint::y);
  if (!x || !y) {
    return DirectionVerdict::inconclusive;
  }
  if (std::max(std::abs(x->slope - 1), std::abs(y->slope - 1)) > kScaleTolerance) {
    return DirectionVerdict::letterbox_mismatch;
  }
  if (std::max(std::abs(x->intercept), std::abs(y->intercept)) > kPositionTolerance) {
    return DirectionVerdict::offset;
  }
  return DirectionVerdict::inconclusive;
}

}  // namespace

DirectionVerdict classify_landings(std::span<const SelfTestPointRecord> points) {
  size_t expected_hits = 0;
  std::vector<Pair> pairs;
  for (const SelfTestPointRecord& point : points) {
    const auto& [kind, position, box] = point.derive.expectation;
    if (kind != ExpectationKind::hit) {
      continue;
    }
    ++expected_hits;
    if (point.land) {
      const ObservedTouch& touch = point.land->touch;
      pairs.push_back({within(box, position), within(box, {touch.raw_x, touch.raw_y})});
    }
  }
  if (expected_hits == 0 || pairs.size() * 100 < expected_hits * kLeastLandedPercent) {
    return DirectionVerdict::inconclusive;
  }
  for (const Pattern& pattern : kPatterns) {
    if (follow(pairs, pattern)) {
      return pattern.verdict;
    }
  }
  return classify_by_lines(pairs);
}

}  // namespace murel
