#include "app/capture/motion_sums.h"

#include <algorithm>

#include "base/time.h"

namespace murel {

void MotionBatch::describe(Fields& fields) {
  fields.add("dx", dx);
  fields.add("dy", dy);
  fields.add("samples", samples);
}

void SampleCounts::describe(Fields& fields) {
  fields.add("wmInputTotal", total);
  fields.add("relSamples", relative);
  fields.add("absSamplesDropped", absolute);
}

void MotionSums::add(const RawMouseSample& sample) {
  ++total_;
  if (sample.absolute) {
    ++absolute_;
  } else if (sample.dx != 0 || sample.dy != 0 || still_samples_ == StillSamples::counted) {
    dx_ += sample.dx;
    dy_ += sample.dy;
    ++relative_;
    ++pending_;
  }
}

MotionBatch MotionSums::take() { return {dx_.exchange(0), dy_.exchange(0), pending_.exchange(0)}; }

void MotionSums::reset() {
  take();
  total_ = relative_ = absolute_ = 0;
}

double capture_timestamp_ms() { return std::max(as_millis(wall_now().time_since_epoch()), 0.0); }

}  // namespace murel
