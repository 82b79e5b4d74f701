#include "app/serial/latency_histogram.h"

#include <algorithm>

#include "base/numbers.h"

namespace murel {
namespace {

// A run of equally wide buckets, which lasts until the next band begins.
struct Band {
  uint64_t first_value;
  size_t first_bucket;
  uint64_t width;
};

constexpr std::array<Band, 4> kBands{
    {{32768, 368, 4096}, {2048, 248, 256}, {128, 128, 16}, {0, 0, 1}}};
constexpr size_t kOpenBucket = 488;

size_t bucket_of(uint64_t value) {
  const Band& band =
      *std::ranges::find_if(kBands, [&](const Band& one) { return value >= one.first_value; });
  return std::min(kOpenBucket, band.first_bucket + (value - band.first_value) / band.width);
}

uint64_t largest_value_in(size_t bucket) {
  const Band& band =
      *std::ranges::find_if(kBands, [&](const Band& one) { return bucket >= one.first_bucket; });
  return band.first_value + (bucket - band.first_bucket + 1) * band.width - 1;
}

double to_millis(uint64_t micros) { return static_cast<double>(micros) / 1000; }

}  // namespace

void LatencyMs::describe(Fields& fields) {
  fields.record("LatencyMs");
  fields.add("count", count);
  fields.add("avg", avg);
  fields.add("p50", p50);
  fields.add("p95", p95);
  fields.add("p99", p99);
  fields.add("p999", p999);
  fields.add("max", max);
}

void LatencyHistogram::record_value(uint64_t micros) {
  uint32_t& bucket = buckets_[bucket_of(micros)];
  bucket = saturating_add(bucket, 1);
  ++count_;
  sum_ += micros;
  max_ = std::max(max_, micros);
}

void LatencyHistogram::record_duration(Duration duration) {
  record_value(saturating_cast<uint64_t>(whole_micros(duration)));
}

uint64_t LatencyHistogram::percentile(uint64_t per_mille) const {
  const uint64_t target = (count_ * per_mille + 999) / 1000;
  uint64_t seen = 0;
  for (size_t bucket = 0; bucket < kOpenBucket; ++bucket) {
    seen += buckets_[bucket];
    if (seen >= target) {
      return std::min(largest_value_in(bucket), max_);
    }
  }
  return max_;
}

LatencyMs LatencyHistogram::summary() const {
  if (count_ == 0) {
    return {};
  }
  return {.count = count_,
          .avg = to_millis(sum_ / count_),
          .p50 = to_millis(percentile(500)),
          .p95 = to_millis(percentile(950)),
          .p99 = to_millis(percentile(990)),
          .p999 = to_millis(percentile(999)),
          .max = to_millis(max_)};
}

}  // namespace murel
