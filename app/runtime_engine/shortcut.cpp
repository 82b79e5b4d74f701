#include "app/runtime_engine/shortcut.h"

#include <algorithm>

namespace murel::engine {

std::string KeyIdentity::text() const {
  if (modifier.empty()) {
    return key_name;
  }
  if (!is_simultaneous) {
    return modifier + '+' + key_name;
  }
  const auto& [first, second] = std::minmax(key_name, modifier);
  return first + '&' + second;
}

void Shortcut::describe(Fields& fields) {
  fields.record("Shortcut");
  fields.add("keyName", identity.key_name);
  fields.add("modifier", identity.modifier);
  fields.add("isSimultaneous", identity.is_simultaneous);
  fields.add("triggerType", trigger_type);
}

}  // namespace murel::engine
