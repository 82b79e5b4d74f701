// Plays lists of commands. Each state of a macro has one list for the key's press, one for its
// release, and one that loops: while the key is held ("Hold"), or from the release until the macro
// is stopped ("Release"). The end of the release list leads to the next state.
//
// A command may press any key, this macro's own included, so every method can be re-entered.
#pragma once

#include <deque>

#include "app/runtime_engine/mappers/mapper.h"

namespace murel::engine {

class MacroMapper final : public Mapper {
 public:
  MacroMapper(const MacroMapping& config, EngineContext& context, OwnerKey owner);

  void press(const KeyIdentity& identity) override;
  void release(const KeyIdentity& identity) override;
  void reset() override;

 private:
  enum class Phase { key_down, key_up, loop };
  // Until the next press, every run ends at its next step.
  enum class Halt { none, stopped, reset };

  struct State {
    State(const MacroState& state_config, Rt& rt) : config(state_config), loop_timer(rt) {}

    const MacroState& config;
    bool key_down_playing = false;
    bool key_up_playing = false;
    // Counts the loop's starts and ends: an iteration of an earlier loop has no successor.
    uint64_t loop_generation = 0;
    std::optional<double> key_down_began_at;
    std::optional<double> key_up_began_at;
    std::optional<double> last_iteration_at;
    Timer loop_timer;
  };

  struct TapRelease {
    Position point;
    Slot slot;
  };

  // One playing of one list.
  struct MacroRun {
    State* state;
    Phase phase;
    uint64_t loop_generation = 0;
    size_t next_index = 0;
    // To be let go of when the wait is over.
    std::optional<TapRelease> tap{};
    const KeyIdentity* key{};

    const std::vector<MacroCommand>& commands() const;
  };

  // How long the run must wait after a command, if at all.
  using Wait = std::optional<double>;

  void begin(const MacroRun& run, std::optional<double>& last_began_at);
  void play(MacroRun run);
  Wait carry_out(const MacroCommand& command, MacroRun& run);
  Wait tap(const TapCommand& command, MacroRun& run);
  Wait use_shortcut(const ShortcutCommand& command, MacroRun& run);
  void set_aiming_mode(const AimingModeCommand& command);
  void shortcut_down(const KeyIdentity& key);
  void shortcut_up(const KeyIdentity& key);
  void lift_cursor_finger();
  void suspend(double delay_ms, const MacroRun& run);
  void end(const MacroRun& run);

  void start_loop(State& state);
  void end_loop(State& state);
  void schedule_iteration(State& state, double delay_ms);
  void advance_state();
  void stop(Halt halt);

  const MacroMapping config_;
  LeftButtonGate gate_{context_};
  std::deque<State> states_;
  size_t current_state_ = 0;
  // The state that the press began in, while the key is held.
  const State* held_state_ = nullptr;
  Halt halt_ = Halt::none;
  std::optional<std::string> pending_scene_;
  // Pressed by this macro and not yet released; they point into `config_`.
  std::vector<const KeyIdentity*> held_shortcuts_;
  std::optional<Slot> cursor_finger_;
  TimerGroup suspended_{context_.rt};
  size_t suspended_release_lists_ = 0;
};

}  // namespace murel::engine
