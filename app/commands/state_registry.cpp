#include "app/commands/state_registry.h"

#include "base/log.h"

namespace murel {

void StateRegistry::insert(std::type_index type, void* state) {
  if (!states_.emplace(type, state).second) {
    fatal(fmt::format("state for type '{}' is already being managed", type.name()));
  }
}

void* StateRegistry::find(std::type_index type) const {
  const auto found = states_.find(type);
  return found != states_.end() ? found->second : nullptr;
}

}  // namespace murel
