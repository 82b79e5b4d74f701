#include "bench/support/report.h"

#include <fmt/core.h>

#include <algorithm>

namespace murel::bench {

double Samples::percentile(double fraction) const {
  std::vector<Duration> sorted = samples_;
  std::ranges::sort(sorted);
  const auto rank = static_cast<size_t>(fraction * static_cast<double>(sorted.size() - 1));
  return 1000 * as_millis(sorted.at(rank));
}

void report(std::string_view figure, double measured, double limit, std::string_view unit,
            std::string_view basis) {
  fmt::print("| {} | {:.2f} {} | {:.2f} {} | {} | {} |\n", figure, measured, unit, limit, unit,
             basis, measured <= limit ? "met" : "MISSED");
  (void)std::fflush(stdout);
}

}  // namespace murel::bench
