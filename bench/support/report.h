// How a benchmark states its figures: rows of one table, each beside its floor or target.
#pragma once

#include <string_view>
#include <vector>

#include "base/time.h"

namespace murel::bench {

class Samples {
 public:
  void add(Duration sample) { samples_.push_back(sample); }
  // In microseconds; `fraction` is 0.5 for the median.
  double percentile(double fraction) const;

 private:
  std::vector<Duration> samples_;
};

// Prints one row. The target is met when `measured` is at most `limit`; `basis` says where the
// limit comes from, such as "1.5 × the floor of 41 µs".
void report(std::string_view figure, double measured, double limit, std::string_view unit,
            std::string_view basis);

}  // namespace murel::bench
