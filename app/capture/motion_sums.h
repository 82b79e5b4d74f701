// Mouse motion between the thread that reads it and the flush loop that takes it, without a lock.
// A sample may be split between two batches; none is lost or counted twice.
#pragma once

#include <atomic>

#include "base/json_record.h"
#include "pal/pointer.h"

namespace murel {

struct MotionBatch {
  int64_t dx = 0;
  int64_t dy = 0;
  uint64_t samples = 0;

  bool is_empty() const { return dx == 0 && dy == 0 && samples == 0; }
  void describe(Fields& fields);
};

struct SampleCounts {
  uint64_t total = 0;
  uint64_t relative = 0;
  uint64_t absolute = 0;

  void describe(Fields& fields);
};

class MotionSums {
 public:
  // Whether a relative sample that moves nothing, such as a click, counts as one of motion.
  enum class StillSamples { ignored, counted };

  explicit MotionSums(StillSamples still_samples) : still_samples_(still_samples) {}

  void add(const RawMouseSample& sample);
  MotionBatch take();
  SampleCounts counts() const { return {total_, relative_, absolute_}; }
  void reset();

 private:
  const StillSamples still_samples_;
  std::atomic<int64_t> dx_ = 0;
  std::atomic<int64_t> dy_ = 0;
  std::atomic<uint64_t> pending_ = 0;
  std::atomic<uint64_t> total_ = 0;
  std::atomic<uint64_t> relative_ = 0;
  std::atomic<uint64_t> absolute_ = 0;
};

// Unix milliseconds with their fraction; 0 before 1970.
double capture_timestamp_ms();

}  // namespace murel
