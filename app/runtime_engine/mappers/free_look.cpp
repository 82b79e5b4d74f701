#include "app/runtime_engine/mappers/free_look.h"

namespace murel::engine {

FreeLookMapper::FreeLookMapper(const FreeLookMapping& config, EngineContext& context,
                               OwnerKey owner)
    : Mapper(context, owner, InputSource::mouse),
      area_(config, context.screen),
      enter_delay_(config.enter_delay),
      exit_delay_(config.exit_delay) {}

void FreeLookMapper::press(const KeyIdentity& /*identity*/) {
  if (context_.aiming_mode) {
    context_.aiming->enter_free_look(area_, enter_delay_);
  }
}

void FreeLookMapper::release(const KeyIdentity& /*identity*/) {
  if (context_.aiming_mode) {
    context_.aiming->exit_free_look(exit_delay_);
  }
}

}  // namespace murel::engine
