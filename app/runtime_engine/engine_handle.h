// How the rest of the application reaches the mapping engine. Any thread may call it; only
// stop_and_join waits for the engine.
#pragma once

#include <memory>

#include "app/runtime_engine/engine_thread.h"
#include "app/runtime_engine/trail_stream.h"

namespace murel {

class CommandTable;

class EngineHandle {
 public:
  EngineHandle(EventSink& events, std::optional<Path> app_data, RuntimePerfLog& perf_log,
               EngineSinks sinks);
  ~EngineHandle();

  // With an engine running, this only lets motion reach it again.
  [[nodiscard]] Result<> start();
  // What was sent before is still handled; then every finger is lifted.
  void stop_and_join();
  // Releases everything, and takes no motion until the next start.
  void detach_input();
  // As detach_input, for a page that hung: once it answers, it passes on what waited out the hang
  // before it learns that it no longer plays. Until the page starts the engine again, no press of
  // it touches anything; releases still pass.
  void detach_input_of_hung_page();

  // In the mouse's own counts. False when the engine does not take it.
  bool push_motion(int64_t dx, int64_t dy);
  [[nodiscard]] Result<> send_command(engine::EngineCommand command);

  void set_io_log(bool enabled) { surroundings_.trace_switch.set(enabled); }
  // The file that the input/output trace is being written to.
  std::optional<Path> open_trace_path() const { return surroundings_.trace_switch.open_path(); }
  // Goes to the log, and to the trace if that is on.
  [[nodiscard]] Result<> trace_event(std::string kind, Json fields);

  [[nodiscard]] Result<engine::TrailStreamEndpoint> trail_stream() { return trail_stream_.start(); }
  std::optional<engine::Position> take_cursor_hint() { return surroundings_.cursor_hint.take(); }

 private:
  struct Running {
    engine::EngineChannel channel;
    Thread thread;
  };

  // Under the lock.
  void release_everything();

  engine::EngineSurroundings surroundings_;
  engine::TrailStream trail_stream_;
  std::mutex mutex_;
  std::unique_ptr<Running> running_;
  bool motion_forwarding_ = false;
  bool presses_refused_ = false;
};

void register_engine_commands(CommandTable& commands);

}  // namespace murel
