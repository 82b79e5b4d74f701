// A mapper plays one mapping of the active scene. It lives as long as the scene is active, and its
// timers go with it. Engine thread only.
#pragma once

#include <utility>

#include "app/runtime_engine/context.h"
#include "app/runtime_engine/mapping.h"

namespace murel::engine {

// Where a short press ends and a long one begins.
inline constexpr double kLongPressMs = 300;

class Mapper {
 public:
  Mapper(EngineContext& context, OwnerKey owner, InputSource source)
      : context_(context), owner_(owner), source_(source) {}
  Mapper(const Mapper&) = delete;
  Mapper& operator=(const Mapper&) = delete;
  virtual ~Mapper() = default;

  virtual void press(const KeyIdentity& identity) = 0;
  virtual void release(const KeyIdentity& identity) = 0;
  // Lifts its fingers and ends what it was doing; it takes the next press as usual.
  virtual void reset() = 0;
  // The last call before it is destroyed.
  virtual void dispose() { reset(); }

  // Whose release resets it.
  InputSource source() const { return source_; }

 protected:
  EngineContext& context_;
  const OwnerKey owner_;

 private:
  const InputSource source_;
};

// Outside aiming mode the plain left button belongs to the cursor, not to the mappings.
class LeftButtonGate {
 public:
  explicit LeftButtonGate(const EngineContext& context) : context_(context) {}

  bool lets_press_pass(const KeyIdentity& identity) {
    if (!identity.is_plain_left_button()) {
      return true;
    }
    press_passed_ = press_passed_ || context_.aiming_mode;
    return context_.aiming_mode;
  }

  // Also when aiming was left in between, or the finger would stay down.
  bool lets_release_pass(const KeyIdentity& identity) {
    return !identity.is_plain_left_button() || std::exchange(press_passed_, false) ||
           context_.aiming_mode;
  }

  void reset() { press_passed_ = false; }

 private:
  const EngineContext& context_;
  bool press_passed_ = false;
};

}  // namespace murel::engine
