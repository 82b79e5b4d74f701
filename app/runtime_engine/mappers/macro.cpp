#include "app/runtime_engine/mappers/macro.h"

#include <algorithm>

#include "app/runtime_engine/mappers/aiming.h"
#include "app/runtime_engine/mappers/recoil.h"
#include "base/overloaded.h"
#include "base/scope_exit.h"

namespace murel::engine {
namespace {

constexpr double kKeyStrokeMs = 30;
constexpr double kMinDelayMs = 10;
constexpr double kMaxDelayMs = 10'000;
// Between the starts of two runs of one list, so that neither a loop without a wait nor lists that
// press and release their own key spin.
constexpr double kMinRunGapMs = 1;
constexpr double kPauseForBudgetMs = 1;
// A loop can press a key for ever without releasing it, and can be restarted while an iteration
// still waits. Neither may pile up without end.
constexpr int kMaxHoldsOfOneKey = 16;
constexpr size_t kMaxSuspendedRuns = 256;

auto is_key(const KeyIdentity& key) {
  return [&key](const KeyIdentity* held) { return *held == key; };
}

}  // namespace

MacroMapper::MacroMapper(const MacroMapping& config, EngineContext& context, OwnerKey owner)
    : Mapper(context, owner, config.shortcut.source()), config_(config) {
  for (const MacroState& state : config_.states) {
    states_.emplace_back(state, context.rt);
  }
}

void MacroMapper::press(const KeyIdentity& identity) {
  halt_ = Halt::none;
  if (!gate_.lets_press_pass(identity)) {
    return;
  }
  if (config_.reset_shortcut.matches(identity)) {
    stop(Halt::reset);
    return;
  }
  State& state = states_[current_state_];
  held_state_ = &state;
  if (!std::exchange(state.key_down_playing, true)) {
    begin({&state, Phase::key_down}, state.key_down_began_at);
  }
}

void MacroMapper::release(const KeyIdentity& identity) {
  if (!gate_.lets_release_pass(identity) || config_.reset_shortcut.matches(identity)) {
    return;
  }
  // Of every state: the macro may have moved on since the press that began the loop.
  held_state_ = nullptr;
  for (State& state : states_) {
    if (state.config.loop_type == LoopType::hold) {
      end_loop(state);
    }
  }
  State& state = states_[current_state_];
  if (!std::exchange(state.key_up_playing, true)) {
    begin({&state, Phase::key_up}, state.key_up_began_at);
  }
}

void MacroMapper::reset() {
  gate_.reset();
  stop(halt_ == Halt::reset ? Halt::reset : Halt::stopped);
}

const std::vector<MacroCommand>& MacroMapper::MacroRun::commands() const {
  return phase == Phase::key_down ? state->config.key_down_commands
         : phase == Phase::key_up ? state->config.key_up_commands
                                  : state->config.loop_commands;
}

// A list that began less than the gap ago begins at the gap's end; it counts as playing meanwhile.
void MacroMapper::begin(const MacroRun& run, std::optional<double>& last_began_at) {
  const double now = context_.rt.now_ms();
  const double begins_at = last_began_at ? std::fmax(now, *last_began_at + kMinRunGapMs) : now;
  last_began_at = begins_at;
  if (begins_at > now) {
    suspend(begins_at - now, run);
  } else {
    play(run);
  }
}

void MacroMapper::play(MacroRun run) {
  MacroBudget& budget = context_.macro_budget;
  ++budget.nesting;
  const ScopeExit unnest([&] { --budget.nesting; });

  if (const auto tapped = std::exchange(run.tap, std::nullopt)) {
    context_.touch_up(owner_, tapped->point, tapped->slot);
  }
  if (const KeyIdentity* const key = std::exchange(run.key, nullptr)) {
    shortcut_up(*key);
  }
  while (halt_ == Halt::none && run.next_index < run.commands().size()) {
    if (budget.is_used_up()) {
      suspend(kPauseForBudgetMs, run);
      return;
    }
    --budget.steps;
    const Wait wait = carry_out(run.commands()[run.next_index++], run);
    if (wait && halt_ == Halt::none) {
      suspend(*wait, run);
      return;
    }
  }
  end(run);
}

MacroMapper::Wait MacroMapper::carry_out(const MacroCommand& command, MacroRun& run) {
  Wait wait;
  std::visit(
      Overloaded{
          [&](const TapCommand& step) { wait = tap(step, run); },
          [&](const ShortcutCommand& step) { wait = use_shortcut(step, run); },
          [&](const AimingModeCommand& step) { set_aiming_mode(step); },
          [&](const DelayCommand& step) { wait = bounded(step.delay, kMinDelayMs, kMaxDelayMs); },
          [&](const SwitchSceneCommand& step) { pending_scene_ = step.scene_name; },
          [&](const ResetCommand&) { stop(Halt::reset); },
          [&](const RecoilCommand& step) {
            if (context_.recoil != nullptr) {
              context_.recoil->set_level(step.level);
            }
          },
          [](const Unrecognized&) {},
      },
      command);
  return wait;
}

MacroMapper::Wait MacroMapper::tap(const TapCommand& command, MacroRun& run) {
  const Position point = context_.with_random_offset(context_.screen.to_pixels(command.position));
  if (const std::optional<Slot> slot = context_.touch_down(owner_, point)) {
    run.tap = TapRelease{point, *slot};
  }
  return command.duration;
}

MacroMapper::Wait MacroMapper::use_shortcut(const ShortcutCommand& command, MacroRun& run) {
  if (!command.shortcut.is_set()) {
    return std::nullopt;
  }
  const KeyIdentity& key = command.shortcut.identity;
  if (command.action == ShortcutAction::up) {
    shortcut_up(key);
    return std::nullopt;
  }
  shortcut_down(key);
  if (command.action == ShortcutAction::down) {
    return std::nullopt;
  }
  run.key = &key;
  return kKeyStrokeMs;
}

void MacroMapper::set_aiming_mode(const AimingModeCommand& command) {
  if (context_.aiming == nullptr) {
    return;
  }
  if (command.aiming_type == AimingType::on) {
    context_.aiming->turn_on();
  } else {
    context_.aiming->turn_off(command.position);
  }
}

// Outside aiming mode the left button clicks at the cursor, as the player's own would.
void MacroMapper::shortcut_down(const KeyIdentity& key) {
  if (key.is_plain_left_button() && context_.aiming != nullptr && !context_.aiming_mode) {
    lift_cursor_finger();
    cursor_finger_ = context_.touch_down(owner_, context_.screen.to_pixels(context_.cursor));
  } else {
    context_.hooks.shortcut_event(key, Edge::pressed);
  }
  if (halt_ != Halt::none) {
    // That very key stopped this macro, too early for the stop to release it.
    context_.hooks.shortcut_event(key, Edge::released);
  } else if (std::ranges::count_if(held_shortcuts_, is_key(key)) < kMaxHoldsOfOneKey) {
    held_shortcuts_.push_back(&key);
  }
}

void MacroMapper::shortcut_up(const KeyIdentity& key) {
  if (const auto held = std::ranges::find_if(held_shortcuts_, is_key(key));
      held != held_shortcuts_.end()) {
    held_shortcuts_.erase(held);
  }
  if (key.is_plain_left_button() && cursor_finger_) {
    lift_cursor_finger();
  } else {
    context_.hooks.shortcut_event(key, Edge::released);
  }
}

void MacroMapper::lift_cursor_finger() {
  if (const std::optional<Slot> slot = std::exchange(cursor_finger_, std::nullopt)) {
    context_.touch_up(owner_, context_.screen.to_pixels(context_.cursor), slot);
  }
}

void MacroMapper::suspend(double delay_ms, const MacroRun& run) {
  const size_t release_lists = run.phase == Phase::key_up ? 1 : 0;
  suspended_release_lists_ += release_lists;
  suspended_.schedule(delay_ms, [this, run, release_lists] {
    suspended_release_lists_ -= release_lists;
    play(run);
  });
}

void MacroMapper::end(const MacroRun& run) {
  State& state = *run.state;
  const bool goes_on = halt_ == Halt::none;
  if (goes_on && pending_scene_) {
    context_.hooks.schedule_scene_switch(*std::exchange(pending_scene_, std::nullopt));
  }
  const bool loops_while_held = state.config.loop_type == LoopType::hold;
  switch (run.phase) {
    case Phase::key_down:
      state.key_down_playing = false;
      if (goes_on && loops_while_held && held_state_ == &state && !state.key_up_playing) {
        start_loop(state);
      }
      break;
    case Phase::key_up:
      state.key_up_playing = false;
      advance_state();
      if (goes_on && !loops_while_held) {
        start_loop(state);
      }
      break;
    case Phase::loop:
      if (goes_on && run.loop_generation == state.loop_generation) {
        schedule_iteration(state, states_[current_state_].config.loop_interval);
      }
      break;
  }
}

void MacroMapper::start_loop(State& state) {
  if (!state.config.loop_commands.empty()) {
    end_loop(state);
    schedule_iteration(state, 0);
  }
}

// An iteration that is under way still finishes.
void MacroMapper::end_loop(State& state) {
  ++state.loop_generation;
  state.loop_timer.cancel();
}

void MacroMapper::schedule_iteration(State& state, double delay_ms) {
  const double gap_left =
      state.last_iteration_at ? *state.last_iteration_at + kMinRunGapMs - context_.rt.now_ms() : 0;
  state.loop_timer.schedule(std::fmax(delay_ms, gap_left), [this, &state] {
    state.last_iteration_at = context_.rt.now_ms();
    if (suspended_.size() < kMaxSuspendedRuns) {
      play({&state, Phase::loop, state.loop_generation});
    } else {
      schedule_iteration(state, state.config.loop_interval);
    }
  });
}

// A release list that a reset has cut short leaves the macro in its first state.
void MacroMapper::advance_state() {
  if (halt_ != Halt::reset) {
    current_state_ = (current_state_ + 1) % states_.size();
  }
}

void MacroMapper::stop(Halt halt) {
  halt_ = halt;
  held_state_ = nullptr;
  for (State& state : states_) {
    end_loop(state);
    state.key_down_playing = false;
    state.key_up_playing = false;
  }
  suspended_.cancel();
  for (; suspended_release_lists_ > 0; --suspended_release_lists_) {
    advance_state();
  }
  if (halt == Halt::reset) {
    current_state_ = 0;
  }
  cursor_finger_.reset();
  context_.touch_up(owner_);
  // Last, since a release may lead back here and start the macro afresh.
  for (const KeyIdentity* const key : std::exchange(held_shortcuts_, {})) {
    context_.hooks.shortcut_event(*key, Edge::released);
  }
}

}  // namespace murel::engine
