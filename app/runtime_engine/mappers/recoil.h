// Counters a weapon's kick: while the fire key is held in aiming mode, the aiming mapper pulls its
// finger down. This mapper holds the levels, of which the last is "off", and the player's choice.
#pragma once

#include "app/runtime_engine/mappers/mapper.h"

namespace murel::engine {

class RecoilMapper final : public Mapper {
 public:
  enum class Step { next, previous };

  RecoilMapper(const RecoilMapping& config, EngineContext& context, OwnerKey owner);

  void press(const KeyIdentity& identity) override;
  void release(const KeyIdentity& identity) override;
  // The level stays, and the page is told it again.
  void reset() override { report(); }
  void dispose() override {}

  // A wheel step, which the mapping may have chosen to ignore.
  void scroll(Step step);
  // An index that names no level is ignored.
  void set_level(int32_t index);
  RecoilReport state() const;

 private:
  struct Level {
    int32_t pull;
    int32_t frequency;
  };

  static std::vector<Level> levels_of(const RecoilMapping& config);
  void step_level(Step step);
  void fire();
  void report() { context_.output.report_recoil(state()); }

  const RecoilMapping config_;
  const std::vector<Level> levels_;
  size_t index_;
};

}  // namespace murel::engine
