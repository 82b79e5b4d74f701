#include "app/runtime_engine/engine_handle.h"

#include "base/log.h"

namespace murel {
namespace {

constexpr Logger kDiagnosticLog{"murel::runtime_diag"};
constexpr std::string_view kNotRunning = "engine_not_running";

bool presses(const engine::EngineCommand& command) {
  if (const auto* key = std::get_if<engine::command::Key>(&command)) {
    return key->down;
  }
  if (const auto* tap = std::get_if<engine::command::CursorTap>(&command)) {
    return tap->kind != engine::CursorTapKind::up;
  }
  return std::holds_alternative<engine::command::Wheel>(command);
}

}  // namespace

EngineHandle::EngineHandle(EventSink& events, std::optional<Path> app_data,
                           RuntimePerfLog& perf_log, EngineSinks sinks)
    : surroundings_{events, std::move(app_data), std::move(sinks)},
      trail_stream_(surroundings_.trails, perf_log) {}

EngineHandle::~EngineHandle() { stop_and_join(); }

Result<> EngineHandle::start() {
  const std::lock_guard lock(mutex_);
  if (!running_ || running_->channel.is_closed()) {
    // A thread that ended by a fault closed its channel last, so joining it is no wait.
    running_.reset();
    surroundings_.motion.take();
    auto running = std::make_unique<Running>();
    Result<Thread> thread = Thread::start(
        "murel-runtime-engine",
        [this, &channel = running->channel] { engine_thread_main(surroundings_, channel); });
    if (!thread) {
      return fail("engine_thread_spawn_failed: {}", thread.error());
    }
    running->thread = std::move(*thread);
    running_ = std::move(running);
  }
  motion_forwarding_ = true;
  presses_refused_ = false;
  return {};
}

void EngineHandle::stop_and_join() {
  std::unique_lock lock(mutex_);
  const std::unique_ptr<Running> running = std::move(running_);
  surroundings_.motion.take();
  lock.unlock();
  if (running) {
    running->channel.push(engine::command::Stop{});
    running->thread.join();
  }
}

void EngineHandle::detach_input() {
  const std::lock_guard lock(mutex_);
  release_everything();
}

// Under the same lock as the release, so that no press of the page lands behind it.
void EngineHandle::detach_input_of_hung_page() {
  const std::lock_guard lock(mutex_);
  release_everything();
  presses_refused_ = true;
}

void EngineHandle::release_everything() {
  motion_forwarding_ = false;
  surroundings_.motion.take();
  if (running_) {
    running_->channel.push(engine::command::ReleaseAll{});
  }
}

bool EngineHandle::push_motion(int64_t dx, int64_t dy) {
  const std::lock_guard lock(mutex_);
  if (!running_ || !motion_forwarding_) {
    return false;
  }
  const bool taken = surroundings_.motion.add(dx, dy)
                         ? running_->channel.push(engine::command::MotionTick{})
                         : !running_->channel.is_closed();
  if (!taken) {
    surroundings_.motion.take();
  }
  return taken;
}

Result<> EngineHandle::send_command(engine::EngineCommand command) {
  const std::lock_guard lock(mutex_);
  if (!running_) {
    return fail(std::string(kNotRunning));
  }
  // Not a failure to the page, which cannot know that it pressed while it hung.
  if (presses_refused_ && presses(command)) {
    return {};
  }
  if (!running_->channel.push(std::move(command))) {
    return fail("engine_thread_gone");
  }
  return {};
}

Result<> EngineHandle::trace_event(std::string kind, Json fields) {
  if (kDiagnosticLog.enabled(LogLevel::info)) {
    kDiagnosticLog.info("runtime diagnostic event_kind={} fields={}", kind, fields.dump());
  }
  if (!surroundings_.trace_switch.is_on()) {
    return {};
  }
  const Result<> sent =
      send_command(engine::command::TraceEvent{std::move(kind), std::move(fields)});
  return sent || sent.error() == kNotRunning ? Result<>() : sent;
}

}  // namespace murel
