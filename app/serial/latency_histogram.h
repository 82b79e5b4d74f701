// A fixed-size histogram of microseconds, finest where latencies normally lie. Not thread-safe.
#pragma once

#include <array>

#include "base/json_record.h"
#include "base/time.h"

namespace murel {

// In milliseconds, exact to the microsecond.
struct LatencyMs {
  uint64_t count = 0;
  double avg = 0;
  double p50 = 0;
  double p95 = 0;
  double p99 = 0;
  double p999 = 0;
  double max = 0;

  void describe(Fields& fields);
};

class LatencyHistogram {
 public:
  void record_value(uint64_t micros);
  void record_duration(Duration duration);

  uint64_t count() const { return count_; }
  LatencyMs summary() const;

 private:
  uint64_t percentile(uint64_t per_mille) const;

  std::array<uint32_t, 489> buckets_{};
  uint64_t count_ = 0;
  uint64_t sum_ = 0;
  uint64_t max_ = 0;
};

}  // namespace murel
