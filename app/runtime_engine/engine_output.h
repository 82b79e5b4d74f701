// All that leaves the engine core. The engine thread passes it on to the phone, the page and the
// trace; a test just looks at it.
#pragma once

#include "app/runtime_engine/fingers.h"

namespace murel::engine {

struct RecoilReport {
  uint32_t index = 0;
  // With the last level, which is "off".
  uint32_t size = 0;
  int32_t level = 0;
  int32_t frequency = 0;

  void describe(Fields& fields) {
    fields.add("index", index);
    fields.add("size", size);
    fields.add("level", level);
    fields.add("frequency", frequency);
  }
  bool operator==(const RecoilReport&) const = default;
};

class EngineOutput : public TouchSink {
 public:
  virtual void report_aiming(bool on) = 0;
  // None when the scene has no recoil mapping.
  virtual void report_recoil(const std::optional<RecoilReport>& report) = 0;
  // A mapper has put the cursor there, in percent.
  virtual void place_cursor(Position point) = 0;

  virtual bool is_tracing() const = 0;
  virtual void trace_mapper_event(std::string_view kind, OwnerKey owner, const Json& fields) = 0;
};

}  // namespace murel::engine
