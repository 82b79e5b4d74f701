#include "app/runtime_engine/mappers/recoil.h"

#include <algorithm>

#include "app/runtime_engine/mappers/aiming.h"

namespace murel::engine {
namespace {

constexpr int32_t kMaxFrequency = 240;

}  // namespace

RecoilMapper::RecoilMapper(const RecoilMapping& config, EngineContext& context, OwnerKey owner)
    : Mapper(context, owner, config.shortcut.source()),
      config_(config),
      levels_(levels_of(config)),
      index_(levels_.size() - 1) {
  report();
}

std::vector<RecoilMapper::Level> RecoilMapper::levels_of(const RecoilMapping& config) {
  std::vector<int32_t> pulls = config.levels.empty() ? RecoilMapping{}.levels : config.levels;
  while (pulls.size() > 1 && pulls.back() == 0) {
    pulls.pop_back();
  }
  std::vector<Level> levels;
  for (size_t i = 0; i < pulls.size(); ++i) {
    levels.push_back(
        {pulls[i], i < config.frequencies.size() ? config.frequencies[i] : config.frequency});
  }
  levels.push_back({0, config.frequency});
  return levels;
}

void RecoilMapper::press(const KeyIdentity& identity) {
  if (config_.shortcut.matches(identity)) {
    step_level(Step::next);
  } else if (config_.fire_shortcut.matches(identity) && context_.aiming_mode) {
    fire();
  }
}

void RecoilMapper::release(const KeyIdentity& identity) {
  if (config_.fire_shortcut.matches(identity) && context_.aiming != nullptr) {
    context_.aiming->recoil_stop();
  }
}

void RecoilMapper::scroll(Step step) {
  if (config_.enable_scroll_change_level) {
    step_level(step);
  }
}

void RecoilMapper::set_level(int32_t index) {
  if (index >= 0 && index < std::ssize(levels_)) {
    index_ = index;
    report();
  }
}

RecoilReport RecoilMapper::state() const {
  return {static_cast<uint32_t>(index_), static_cast<uint32_t>(levels_.size()),
          levels_[index_].pull, levels_[index_].frequency};
}

void RecoilMapper::step_level(Step step) {
  index_ = (index_ + (step == Step::next ? 1 : levels_.size() - 1)) % levels_.size();
  report();
}

void RecoilMapper::fire() {
  const Level& level = levels_[index_];
  context_.aiming->recoil_start(
      {.sensitivity =
           config_.override_sensitivity ? std::optional(config_.sensitivity) : std::nullopt,
       .pull = static_cast<double>(level.pull),
       .interval_ms = 1000.0 / std::clamp(level.frequency, 1, kMaxFrequency),
       .enable_shake = config_.enable_shake});
}

}  // namespace murel::engine
