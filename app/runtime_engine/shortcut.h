// Keys and key combinations, as profiles name them and as the input handler resolves them.
#pragma once

#include <string>
#include <string_view>

#include "base/json_record.h"

namespace murel::engine {

enum class InputSource { keyboard, mouse };
constexpr auto enum_names(InputSource) { return names("keyboard", "mouse"); }

enum class Edge { pressed, released };

inline bool is_button(std::string_view key_name) { return key_name.starts_with("BUTTON_"); }

struct KeyIdentity {
  std::string key_name{};
  std::string modifier{};
  // The two keys are pressed together, in either order, instead of the modifier being held first.
  bool is_simultaneous = false;

  // "A", "SHIFT+A" or "A&D": what edges are routed by.
  std::string text() const;
  bool involves(std::string_view key) const {
    return key_name == key || (!modifier.empty() && modifier == key);
  }
  bool is_plain_left_button() const { return key_name == "BUTTON_PRIMARY" && modifier.empty(); }

  bool operator==(const KeyIdentity&) const = default;
};

enum class TriggerType { sync, short_press, long_press };
constexpr auto enum_names(TriggerType) { return names("Sync", "Short", "Long"); }

struct Shortcut {
  KeyIdentity identity{};
  TriggerType trigger_type = TriggerType::sync;

  bool is_set() const { return !identity.key_name.empty(); }
  bool matches(const KeyIdentity& edge) const { return is_set() && identity == edge; }
  InputSource source() const {
    return is_button(identity.key_name) ? InputSource::mouse : InputSource::keyboard;
  }

  void describe(Fields& fields);
};

}  // namespace murel::engine
