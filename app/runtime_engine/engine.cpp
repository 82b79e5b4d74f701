#include "app/runtime_engine/engine.h"

#include <algorithm>
#include <utility>

#include "app/runtime_engine/mappers/aiming.h"
#include "app/runtime_engine/mappers/dpad.h"
#include "app/runtime_engine/mappers/free_look.h"
#include "app/runtime_engine/mappers/macro.h"
#include "app/runtime_engine/mappers/recoil.h"
#include "app/runtime_engine/mappers/simple_swipe.h"
#include "app/runtime_engine/mappers/tap.h"

namespace murel::engine {
namespace {

constexpr OwnerKey kCursorTapOwner = 0;
// One flick of the wheel gives many steps, and should count as one press.
constexpr double kWheelQuietMs = 200;
constexpr double kMaxRandomOffsetPercent = 5;
// A key that a mapping lists n times costs n² calls for each edge.
constexpr int kMaxListingsOfOneKey = 8;

// For each kind of mapping: its mapper, and whether its shortcuts' trigger types count.
template <class MapperType, bool HasTrigger>
struct Built {
  using Type = MapperType;
  static constexpr bool kHasTrigger = HasTrigger;
};
template <class Kind>
struct MapperOf;
template <>
struct MapperOf<TapMapping> : Built<TapMapper, false> {};
template <>
struct MapperOf<DpadMapping> : Built<DpadMapper, false> {};
template <>
struct MapperOf<AimingMapping> : Built<AimingMapper, false> {};
template <>
struct MapperOf<FreeLookMapping> : Built<FreeLookMapper, false> {};
template <>
struct MapperOf<SimpleSwipeMapping> : Built<SimpleSwipeMapper, true> {};
template <>
struct MapperOf<MacroMapping> : Built<MacroMapper, true> {};
template <>
struct MapperOf<RecoilMapping> : Built<RecoilMapper, true> {};

std::vector<Shortcut> usable_shortcuts(const std::vector<Shortcut>& listed) {
  std::vector<Shortcut> usable;
  std::unordered_map<std::string, int> listings;
  std::ranges::copy_if(listed, std::back_inserter(usable), [&](const Shortcut& shortcut) {
    return shortcut.is_set() && ++listings[shortcut.identity.text()] <= kMaxListingsOfOneKey;
  });
  return usable;
}

RandomOffset resolve_random_offset(const Scene& scene, const EngineGlobalSettings& global) {
  const double percent =
      scene.random_offset.value_or(global.random_offset.value_or(RandomOffset{}.percent));
  return {scene.enable_random_offset.value_or(global.enable_random_offset.value_or(false)),
          bounded(percent, 0, kMaxRandomOffsetPercent)};
}

}  // namespace

Engine::Engine(Rt& rt, EngineOutput& output)
    : context_{rt, output, *this}, input_handler_(rt, *this), scene_switches_(rt) {}

void Engine::load_payload(EngineLoadPayload payload) {
  stop();
  context_.screen = {payload.device_width.value_or(Screen{}.width),
                     payload.device_height.value_or(Screen{}.height)};
  payload_ = std::move(payload);
  const std::vector<Scene>& scenes = payload_.config.scenes;
  if (!scenes.empty()) {
    const auto chosen = std::ranges::find_if(
        scenes, [this](const Scene& scene) { return scene.id == payload_.active_scene_id; });
    build_mappers(chosen != scenes.end() ? *chosen : scenes.front());
  }
}

void Engine::stop() {
  scene_switches_.cancel();
  unload_mappers();
  end_aiming_mode();
  held_keyboard_.clear();
  held_mouse_.clear();
}

void Engine::schedule_scene_switch(const std::string& name) {
  scene_switches_.schedule(0, [this, name] { switch_scene(name); });
}

void Engine::switch_scene(const std::string& name) {
  const auto scene = std::ranges::find(payload_.config.scenes, name, &Scene::name);
  if (name == active_scene_name_ || scene == payload_.config.scenes.end()) {
    return;
  }
  unload_mappers();
  build_mappers(*scene);
  if (context_.aiming_mode && context_.aiming != nullptr) {
    context_.aiming->turn_on();
  } else {
    end_aiming_mode();
  }
}

void Engine::build_mappers(const Scene& scene) {
  active_scene_name_ = scene.name;
  context_.random_offset =
      resolve_random_offset(scene, payload_.global_settings.value_or(EngineGlobalSettings{}));
  for (const Json& raw : scene.mappings) {
    if (const std::optional<Mapping> mapping = mapping_from_json(raw)) {
      std::visit([this](const auto& kind) { add_mapper(kind); }, *mapping);
    }
  }
  context_.output.report_recoil(context_.recoil != nullptr ? std::optional(context_.recoil->state())
                                                           : std::nullopt);
}

template <class Kind>
void Engine::add_mapper(const Kind& mapping) {
  auto mapper =
      std::make_unique<typename MapperOf<Kind>::Type>(mapping, context_, next_mapper_id_++);
  if constexpr (std::same_as<Kind, AimingMapping>) {
    context_.aiming = aiming_mappers_.emplace_back(mapper.get());
  } else if constexpr (std::same_as<Kind, RecoilMapping>) {
    context_.recoil = mapper.get();
  }
  const std::vector<Shortcut> shortcuts = usable_shortcuts(mapping.shortcuts);
  auto trigger = MapperOf<Kind>::kHasTrigger
                     ? std::make_unique<Trigger>(shortcuts, *mapper, context_.rt)
                     : nullptr;
  for (const Shortcut& shortcut : shortcuts) {
    shortcut_table_[shortcut.identity.text()].push_back({mapper.get(), trigger.get()});
    input_handler_.register_shortcut(shortcut.identity);
  }
  mappers_.push_back({std::move(mapper), std::move(trigger)});
}

void Engine::unload_mappers() {
  // First, so that the keys which a macro lets go of reach nobody.
  shortcut_table_.clear();
  aiming_mappers_.clear();
  context_.aiming = nullptr;
  context_.recoil = nullptr;
  for (const MapperEntry& entry : mappers_) {
    entry.mapper->dispose();
  }
  mappers_.clear();
  input_handler_.clear();
  context_.fingers.release_all();
}

void Engine::end_aiming_mode() {
  if (context_.aiming_mode) {
    context_.report_aiming(false);
  }
}

bool Engine::shortcut_registered(const KeyIdentity& identity) const {
  return shortcut_table_.contains(identity.text());
}

void Engine::shortcut_event(const KeyIdentity& identity, Edge edge) {
  const auto found = shortcut_table_.find(identity.text());
  if (routing_muted_ || found == shortcut_table_.end()) {
    return;
  }
  ++edges_routed_;
  if (context_.macro_budget.nesting > 0) {
    context_.macro_budget.steps -= std::ssize(found->second);
  }
  for (const Route& route : found->second) {
    if (route.trigger != nullptr) {
      route.trigger->edge(found->first, edge);
    } else if (edge == Edge::pressed) {
      route.mapper->press(identity);
    } else {
      route.mapper->release(identity);
    }
  }
}

std::vector<std::string>& Engine::held_keys(InputSource source) {
  return source == InputSource::mouse ? held_mouse_ : held_keyboard_;
}

void Engine::key_down(const std::string& name, InputSource source) {
  std::vector<std::string>& held = held_keys(source);
  if (std::ranges::find(held, name) == held.end()) {
    held.push_back(name);
  }
  dispatch_key(name, Edge::pressed);
}

void Engine::key_up(const std::string& name, InputSource source) {
  std::erase(held_keys(source), name);
  dispatch_key(name, Edge::released);
}

void Engine::dispatch_key(const std::string& name, Edge edge) {
  context_.presses.renew();
  if (is_button(name)) {
    input_handler_.button(name, edge);
  } else if (edge == Edge::pressed) {
    input_handler_.key_down(name);
  } else {
    input_handler_.key_up(name);
  }
}

void Engine::wheel(double delta_y) {
  const bool up = delta_y < 0;
  if (context_.recoil != nullptr && context_.aiming_mode) {
    context_.recoil->scroll(up ? RecoilMapper::Step::next : RecoilMapper::Step::previous);
  }
  const double now = context_.rt.now_ms();
  if (now - std::exchange(last_wheel_ms_, now) >= kWheelQuietMs) {
    const std::string name = up ? "BUTTON_SCROLL_UP" : "BUTTON_SCROLL_DOWN";
    dispatch_key(name, Edge::pressed);
    dispatch_key(name, Edge::released);
  }
}

void Engine::motion(Position delta) {
  context_.presses.grant_one();
  for (AimingMapper* const mapper : aiming_mappers_) {
    mapper->motion(delta);
  }
}

void Engine::cursor_tap_down(Position point) { context_.fingers.press(kCursorTapOwner, point); }
void Engine::cursor_tap_move(Position point) { context_.fingers.move(kCursorTapOwner, point); }
void Engine::cursor_tap_up() { context_.fingers.release(kCursorTapOwner); }

void Engine::release_scope(InputSource source) {
  for (const std::string& name : std::exchange(held_keys(source), {})) {
    dispatch_key(name, Edge::released);
  }
  reset_mappers(source);
}

void Engine::release_all() {
  input_handler_.reset();
  reset_mappers();
  context_.fingers.release_all();
  held_keyboard_.clear();
  held_mouse_.clear();
}

size_t Engine::repress() {
  reset_mappers();
  context_.fingers.release_all();
  for (const KeyIdentity& identity : input_handler_.active()) {
    shortcut_event(identity, Edge::pressed);
  }
  return input_handler_.active().size();
}

void Engine::reset_mappers(std::optional<InputSource> only) {
  const auto reset_each = [&] {
    for (const MapperEntry& entry : mappers_) {
      if (only && entry.mapper->source() != only) {
        continue;
      }
      if (entry.trigger) {
        entry.trigger->reset();
      }
      entry.mapper->reset();
    }
  };
  const uint64_t edges_before = edges_routed_;
  reset_each();
  // A macro has let go of its keys, which may have set going a mapper that was already reset.
  if (edges_routed_ != edges_before) {
    routing_muted_ = true;
    reset_each();
    routing_muted_ = false;
  }
}

void Engine::run_due_timers() {
  if (context_.macro_budget.steps != MacroBudget::kStepsPerMillisecond) {
    if (const double now = context_.rt.now_ms(); now >= budget_renewed_ms_ + 1) {
      context_.macro_budget.steps = MacroBudget::kStepsPerMillisecond;
      budget_renewed_ms_ = now;
    }
  }
  context_.rt.run_due();
}

}  // namespace murel::engine
