// While its key is held in aiming mode, the aiming finger works in this mapping's circle.
#pragma once

#include "app/runtime_engine/mappers/aiming.h"

namespace murel::engine {

class FreeLookMapper final : public Mapper {
 public:
  FreeLookMapper(const FreeLookMapping& config, EngineContext& context, OwnerKey owner);

  void press(const KeyIdentity& identity) override;
  void release(const KeyIdentity& identity) override;
  // The finger and its state are the aiming mapper's.
  void reset() override {}

 private:
  const LookArea area_;
  const double enter_delay_;
  const double exit_delay_;
};

}  // namespace murel::engine
