#include "app/runtime_engine/engine_thread.h"

#include "app/runtime_engine/engine.h"
#include "app/runtime_engine/log.h"
#include "app/runtime_engine/page_reports.h"
#include "base/scope_exit.h"
#include "base/thread.h"
#include "pal/precise_timer.h"

namespace murel::engine {
namespace {

// So that an idle engine still sees the trace switch, and flushes the trace.
constexpr double kLongestWaitMs = 250;

class ThreadOutput final : public EngineOutput {
 public:
  ThreadOutput(EngineSurroundings& surroundings, IoTrace& trace, Rt& rt)
      : surroundings_(surroundings), trace_(trace), page_(surroundings.events, rt) {}

  void send(const TouchReport& report) override {
    trace_.touch(report);
    // The phone first: it is the one that the player is waiting for.
    surroundings_.sinks.touch(report);
    if (const bool touching = report.count > 0; touching != std::exchange(touching_, touching)) {
      page_.report("murel://engine-touch-active", touching);
    }
  }

  void report_aiming(bool on) override { page_.report("murel://engine-aiming", on); }

  void report_recoil(const std::optional<RecoilReport>& report) override {
    page_.report("murel://engine-recoil", to_json(report));
  }

  void place_cursor(Position point) override {
    surroundings_.sinks.cursor(point.x, point.y);
    surroundings_.cursor_hint.publish(point);
  }

  bool is_tracing() const override { return trace_.is_enabled(); }

  void trace_mapper_event(std::string_view kind, OwnerKey owner, const Json& fields) override {
    trace_.mapper_event(kind, owner, fields);
  }

 private:
  EngineSurroundings& surroundings_;
  IoTrace& trace_;
  PageReports page_;
  bool touching_ = false;
};

uint64_t seed_from_wall_clock() { return wall_now().time_since_epoch() / 1ns + 1; }

class EngineLoop {
 public:
  explicit EngineLoop(EngineSurroundings& surroundings) : surroundings_(surroundings) {}

  void run(EngineChannel& channel) {
    output_.report_recoil(std::nullopt);
    kLog.info("runtime engine thread up");
    follow_trace_switch();
    while (true) {
      std::optional<EngineCommand> command = channel.pop(next_wake_up());
      // After the wait, so that the first input behind the switch is in the trace.
      follow_trace_switch();
      if (command) {
        std::visit([this](auto& message) { handle(message); }, *command);
      }
      if (stopping_) {
        return;
      }
      engine_.run_due_timers();
      if (trails_) {
        trails_->publish_if_due(rt_.now_ms());
      }
      trace_.flush_if_due();
    }
  }

  void finish() {
    trace_.set_enabled(false);
    engine_.stop();
    kLog.info("runtime engine thread down");
  }

 private:
  Instant next_wake_up() const {
    double wake_up = rt_.now_ms() + kLongestWaitMs;
    wake_up = std::min(wake_up, rt_.earliest_deadline().value_or(wake_up));
    if (trails_) {
      wake_up = std::min(wake_up, trails_->next_publication_ms().value_or(wake_up));
    }
    return origin_ +
           std::chrono::ceil<Duration>(std::chrono::duration<double, std::milli>(wake_up));
  }

  void follow_trace_switch() {
    if (const bool on = surroundings_.trace_switch.is_on(); on != trace_.is_enabled()) {
      trace_.set_enabled(on);
      trace_profile();
    }
  }

  void trace_profile() {
    if (loaded_json_) {
      trace_.profile(*loaded_json_);
    }
  }

  void handle(command::Load& load) {
    engine_.load_payload(std::move(load.payload));
    loaded_json_ = std::move(load.raw);
    trace_profile();
  }

  void handle(const command::Key& key) {
    trace_.key(key);
    if (key.down) {
      engine_.key_down(key.key_name, key.source);
    } else {
      engine_.key_up(key.key_name, key.source);
    }
  }

  void handle(command::Wheel wheel) {
    trace_.wheel(wheel.delta_y);
    engine_.wheel(wheel.delta_y);
  }

  void handle(command::MotionTick /*tick*/) {
    const auto [dx, dy] = surroundings_.motion.take();
    if (dx != 0 || dy != 0) {
      const Position delta{static_cast<double>(dx), static_cast<double>(dy)};
      trace_.motion(delta);
      engine_.motion(delta);
    }
  }

  void handle(command::CursorPos cursor) {
    trace_.cursor_pos(cursor.point);
    engine_.set_cursor(cursor.point);
    surroundings_.sinks.cursor(cursor.point.x, cursor.point.y);
  }

  void handle(const command::CursorTap& tap) {
    trace_.cursor_tap(tap);
    switch (tap.kind) {
      case CursorTapKind::down: engine_.cursor_tap_down(tap.point); break;
      case CursorTapKind::move: engine_.cursor_tap_move(tap.point); break;
      case CursorTapKind::up: engine_.cursor_tap_up(); break;
    }
  }

  void handle(command::Release release) {
    trace_.release(name_of(release.source));
    engine_.release_scope(release.source);
  }

  void handle(command::ReleaseAll /*release*/) {
    trace_.release("all");
    engine_.release_all();
  }

  void handle(command::Repress /*repress*/) {
    trace_.event("engine_release_repress", Json::object({{"rearmed", engine_.repress()}}));
  }

  void handle(command::SetOrientation set) { engine_.fingers().set_orientation(set.orientation); }
  void handle(const command::SetTransform& set) { engine_.fingers().set_transform(set.matrix); }

  void handle(command::SetTrails set) {
    trails_.reset();
    engine_.fingers().set_observer(set.enabled ? &trails_.emplace(surroundings_.trails) : nullptr);
  }

  void handle(const command::TraceEvent& event) { trace_.event(event.kind, event.fields); }
  void handle(command::Stop /*stop*/) { stopping_ = true; }

  EngineSurroundings& surroundings_;
  const TimerResolution resolution_;
  const Instant origin_ = steady_now();
  Rt rt_{[this] { return as_millis(steady_now() - origin_); }, seed_from_wall_clock()};
  IoTrace trace_{surroundings_.app_data, surroundings_.trace_switch};
  ThreadOutput output_{surroundings_, trace_, rt_};
  std::optional<TrailRecorder> trails_;
  Engine engine_{rt_, output_};
  std::optional<Json> loaded_json_;
  bool stopping_ = false;
};

}  // namespace

void engine_thread_main(EngineSurroundings& surroundings, EngineChannel& channel) {
  const ScopeExit close_channel([&] { channel.close(); });
  EngineLoop loop(surroundings);
  if (const Result<> ran = catch_faults([&] { loop.run(channel); }); !ran) {
    kLog.error("runtime engine thread failed e={}", ran.error());
  }
  loop.finish();
}

}  // namespace murel::engine
