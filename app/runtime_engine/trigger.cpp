#include "app/runtime_engine/trigger.h"

#include <utility>

#include "base/scope_exit.h"

namespace murel::engine {

Trigger::Trigger(const std::vector<Shortcut>& shortcuts, Mapper& mapper, Rt& rt)
    : mapper_(mapper), rt_(rt) {
  for (const Shortcut& shortcut : shortcuts) {
    bindings_.try_emplace(shortcut.identity.text(), rt).first->second.shortcuts.push_back(shortcut);
  }
}

void Trigger::edge(const std::string& identity_text, Edge edge) {
  const auto found = bindings_.find(identity_text);
  if (in_use_ || found == bindings_.end()) {
    return;
  }
  in_use_ = true;
  const ScopeExit done([this] { in_use_ = false; });
  if (edge == Edge::pressed) {
    press(found->second);
  } else {
    release(found->second);
  }
}

void Trigger::reset() {
  for (auto& [text, binding] : bindings_) {
    binding.long_timer.cancel();
    binding.pressed_at.reset();
    binding.long_fired = false;
  }
}

// A second press leaves `long_fired` alone: the mapper is still owed its release.
void Trigger::press(Binding& binding) {
  binding.pressed_at = rt_.now_ms();
  binding.long_timer.cancel();
  for (const Shortcut& shortcut : binding.shortcuts) {
    if (shortcut.trigger_type == TriggerType::sync) {
      mapper_.press(shortcut.identity);
    } else if (shortcut.trigger_type == TriggerType::long_press &&
               !binding.long_timer.is_pending()) {
      binding.long_timer.schedule(kLongPressMs, [this, &binding, &shortcut] {
        binding.long_fired = true;
        mapper_.press(shortcut.identity);
      });
    }
  }
}

void Trigger::release(Binding& binding) {
  if (!binding.pressed_at) {
    return;
  }
  const double held = rt_.now_ms() - *std::exchange(binding.pressed_at, std::nullopt);
  const bool long_fired = std::exchange(binding.long_fired, false);
  binding.long_timer.cancel();
  for (const Shortcut& shortcut : binding.shortcuts) {
    if (shortcut.trigger_type == TriggerType::short_press) {
      if (held < kLongPressMs) {
        mapper_.press(shortcut.identity);
        short_releases_.schedule(held, [this, &shortcut] { mapper_.release(shortcut.identity); });
      }
    } else if (shortcut.trigger_type == TriggerType::sync || long_fired) {
      mapper_.release(shortcut.identity);
    }
  }
}

}  // namespace murel::engine
