// The engine core: holds the configuration, builds the mappers of the active scene, and routes
// input to them. It knows no thread, file or wall clock; one thread at a time drives it.
#pragma once

#include <memory>
#include <unordered_map>

#include "app/runtime_engine/input_event_handler.h"
#include "app/runtime_engine/load_payload.h"
#include "app/runtime_engine/mapping.h"
#include "app/runtime_engine/trigger.h"

namespace murel::engine {

class Engine final : private EngineHooks, private InputEventHandler::Listener {
 public:
  Engine(Rt& rt, EngineOutput& output);

  // Lifts every finger and forgets the keys that are held.
  void load_payload(EngineLoadPayload payload);
  void stop();

  void key_down(const std::string& name, InputSource source);
  void key_up(const std::string& name, InputSource source);
  void wheel(double delta_y);
  // In the mouse's own counts.
  void motion(Position delta);

  // In percent. A cursor tap is the player touching the screen directly.
  void set_cursor(Position point) { context_.cursor = point; }
  void cursor_tap_down(Position point);
  void cursor_tap_move(Position point);
  void cursor_tap_up();

  // Releases the source's keys and resets the mappers that it drives.
  void release_scope(InputSource source);
  // After this no finger is down, or goes down, until there is new input.
  void release_all();
  // Lifts every finger and presses the held shortcuts afresh; answers their number.
  size_t repress();

  // To be called after every input, and at the Rt's earliest deadline.
  void run_due_timers();

  Fingers& fingers() { return context_.fingers; }

 private:
  struct MapperEntry {
    std::unique_ptr<Mapper> mapper;
    std::unique_ptr<Trigger> trigger;
  };
  struct Route {
    Mapper* mapper;
    Trigger* trigger;
  };

  bool shortcut_registered(const KeyIdentity& identity) const override;
  void shortcut_event(const KeyIdentity& identity, Edge edge) override;
  void schedule_scene_switch(const std::string& name) override;

  void switch_scene(const std::string& name);
  void build_mappers(const Scene& scene);
  template <class Kind>
  void add_mapper(const Kind& mapping);
  void unload_mappers();
  void end_aiming_mode();
  void reset_mappers(std::optional<InputSource> only = {});
  void dispatch_key(const std::string& name, Edge edge);
  std::vector<std::string>& held_keys(InputSource source);

  EngineContext context_;
  InputEventHandler input_handler_;
  EngineLoadPayload payload_;
  std::string active_scene_name_;
  std::vector<MapperEntry> mappers_;
  std::vector<AimingMapper*> aiming_mappers_;
  // By identity text.
  std::unordered_map<std::string, std::vector<Route>> shortcut_table_;
  std::vector<std::string> held_keyboard_;
  std::vector<std::string> held_mouse_;
  TimerGroup scene_switches_;
  // Never used twice, so no mapper can inherit a finger.
  OwnerKey next_mapper_id_ = 1;
  double last_wheel_ms_ = 0;
  double budget_renewed_ms_ = 0;
  uint64_t edges_routed_ = 0;
  bool routing_muted_ = false;
};

}  // namespace murel::engine
