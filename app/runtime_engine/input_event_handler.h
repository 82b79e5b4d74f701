// Decides which shortcut a key edge means: the key alone, the key with a modifier that is held, or
// two keys pressed together. Engine thread only.
//
//   up ──down──▶ resolved ──up──▶ up       an ordinary key
//   up ──down──▶ modifier ──up──▶ up       some shortcut's modifier
//   up ──down──▶ pending ──▶ resolved      half of a pair: when its window ends, when its
//                                          partner's does, or at its own up edge
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "app/runtime_engine/rt.h"
#include "app/runtime_engine/shortcut.h"

namespace murel::engine {

class InputEventHandler {
 public:
  // Neither may call back into the handler.
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual bool shortcut_registered(const KeyIdentity& identity) const = 0;
    virtual void shortcut_event(const KeyIdentity& identity, Edge edge) = 0;
  };

  InputEventHandler(Rt& rt, Listener& listener) : rt_(rt), listener_(listener) {}

  void register_shortcut(const KeyIdentity& identity);
  // Forgets what is held, without sending releases.
  void reset();
  // Also forgets the registered shortcuts.
  void clear();

  void key_down(const std::string& key);
  void key_up(const std::string& key);
  // A button is never a modifier or half of a pair.
  void button(const std::string& name, Edge edge);

  // Pressed and not yet released, oldest first.
  const std::vector<KeyIdentity>& active() const { return active_; }

 private:
  struct HeldKey {
    std::string name;
    double pressed_at = 0;
    bool resolved = false;
  };
  enum class Pairing { allowed, too_early };

  HeldKey* find_held(const std::string& key);
  void resolve_key(const std::string& key, Pairing pairing);
  std::optional<KeyIdentity> take_partner(const std::string& key);
  KeyIdentity combine_with_modifiers(const std::string& key) const;
  bool modifier_combination_held(const std::string& key) const;
  void hold_modifier(const std::string& key);
  bool is_active(const KeyIdentity& identity) const;
  void press(const KeyIdentity& identity);
  void release_all_involving(const std::string& key);

  Rt& rt_;
  Listener& listener_;
  std::unordered_set<std::string> modifier_keys_;
  std::unordered_set<std::string> simultaneous_keys_;
  std::vector<HeldKey> held_keys_;
  std::vector<std::string> held_modifiers_;
  std::vector<KeyIdentity> active_;
  TimerGroup pair_windows_{rt_};
};

}  // namespace murel::engine
