#include "app/runtime_engine/input_event_handler.h"

#include <algorithm>

namespace murel::engine {
namespace {

constexpr double kPairWindowMs = 75;

}  // namespace

void InputEventHandler::register_shortcut(const KeyIdentity& identity) {
  if (identity.is_simultaneous) {
    simultaneous_keys_.insert(identity.key_name);
  }
  if (!identity.modifier.empty()) {
    (identity.is_simultaneous ? simultaneous_keys_ : modifier_keys_).insert(identity.modifier);
  }
}

void InputEventHandler::reset() {
  pair_windows_.cancel();
  held_keys_.clear();
  held_modifiers_.clear();
  active_.clear();
}

void InputEventHandler::clear() {
  reset();
  modifier_keys_.clear();
  simultaneous_keys_.clear();
}

void InputEventHandler::key_down(const std::string& key) {
  HeldKey* held = find_held(key);
  if (held == nullptr) {
    held = &held_keys_.emplace_back(HeldKey{key});
  }
  if (simultaneous_keys_.contains(key)) {
    held->pressed_at = rt_.now_ms();
    pair_windows_.schedule(kPairWindowMs, [this, key] { resolve_key(key, Pairing::allowed); });
  } else if (modifier_keys_.contains(key) && !modifier_combination_held(key)) {
    held->resolved = true;
    hold_modifier(key);
  } else {
    resolve_key(key, Pairing::allowed);
  }
}

void InputEventHandler::key_up(const std::string& key) {
  if (const HeldKey* const held = find_held(key); held != nullptr && !held->resolved) {
    const bool window_over = rt_.now_ms() - held->pressed_at >= kPairWindowMs;
    resolve_key(key, window_over ? Pairing::allowed : Pairing::too_early);
  }
  release_all_involving(key);
  std::erase(held_modifiers_, key);
  std::erase_if(held_keys_, [&](const HeldKey& held) { return held.name == key; });
}

void InputEventHandler::button(const std::string& name, Edge edge) {
  if (edge == Edge::released) {
    release_all_involving(name);
    return;
  }
  bool combined = false;
  for (const std::string& modifier : held_modifiers_) {
    if (const KeyIdentity combination{name, modifier}; listener_.shortcut_registered(combination)) {
      press(combination);
      combined = true;
    }
  }
  if (const KeyIdentity bare{name}; !combined && listener_.shortcut_registered(bare)) {
    press(bare);
  }
}

InputEventHandler::HeldKey* InputEventHandler::find_held(const std::string& key) {
  const auto found = std::ranges::find(held_keys_, key, &HeldKey::name);
  return found != held_keys_.end() ? &*found : nullptr;
}

void InputEventHandler::resolve_key(const std::string& key, Pairing pairing) {
  HeldKey* const held = find_held(key);
  if (held == nullptr || held->resolved) {
    return;
  }
  held->resolved = true;
  if (const auto pair = pairing == Pairing::allowed ? take_partner(key) : std::nullopt) {
    press(*pair);
    return;
  }
  press(combine_with_modifiers(key));
  if (modifier_keys_.contains(key) && !modifier_combination_held(key)) {
    hold_modifier(key);
  }
}

std::optional<KeyIdentity> InputEventHandler::take_partner(const std::string& key) {
  for (HeldKey& other : held_keys_) {
    if (other.resolved) {
      continue;
    }
    if (KeyIdentity pair{key, other.name, true}; listener_.shortcut_registered(pair)) {
      other.resolved = true;
      return pair;
    }
  }
  return std::nullopt;
}

// The modifier that was held last decides.
KeyIdentity InputEventHandler::combine_with_modifiers(const std::string& key) const {
  if (!held_modifiers_.empty()) {
    if (KeyIdentity combination{key, held_modifiers_.back()};
        listener_.shortcut_registered(combination)) {
      return combination;
    }
  }
  return {key};
}

bool InputEventHandler::modifier_combination_held(const std::string& key) const {
  return std::ranges::any_of(held_modifiers_, [&](const std::string& modifier) {
    return listener_.shortcut_registered({key, modifier});
  });
}

// A modifier is also a key of its own, pressed for as long as it is held.
void InputEventHandler::hold_modifier(const std::string& key) {
  if (std::ranges::find(held_modifiers_, key) == held_modifiers_.end()) {
    held_modifiers_.push_back(key);
  }
  if (const KeyIdentity bare{key}; !is_active(bare)) {
    press(bare);
  }
}

bool InputEventHandler::is_active(const KeyIdentity& identity) const {
  return std::ranges::find(active_, identity) != active_.end();
}

void InputEventHandler::press(const KeyIdentity& identity) {
  if (!is_active(identity)) {
    active_.push_back(identity);
  }
  listener_.shortcut_event(identity, Edge::pressed);
}

void InputEventHandler::release_all_involving(const std::string& key) {
  for (auto entry = active_.begin(); entry != active_.end();) {
    if (entry->involves(key)) {
      const KeyIdentity released = std::move(*entry);
      entry = active_.erase(entry);
      listener_.shortcut_event(released, Edge::released);
    } else {
      ++entry;
    }
  }
}

}  // namespace murel::engine
