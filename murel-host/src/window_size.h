#pragma once

#include <algorithm>
#include <cmath>

#include "base/numbers.h"
#include "host/window.h"

namespace murel {

// Sizes come from the page; this makes one that every windowing system takes.
inline PhysicalSize to_physical(LogicalSize size, LogicalSize minimum, double scale) {
  constexpr int kLargest = 16'384;
  const auto pixels = [&](double wanted, double least) {
    return std::clamp(saturating_cast<int>(std::round(std::max(least, wanted) * scale)), 1,
                      kLargest);
  };
  return {pixels(size.width, minimum.width), pixels(size.height, minimum.height)};
}

}  // namespace murel
