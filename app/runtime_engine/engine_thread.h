// The engine thread: a loop that gives the engine core its input and the real time, and passes on
// what comes out.
#pragma once

#include "app/runtime_engine/cursor_hint.h"
#include "app/runtime_engine/io_trace.h"
#include "app/runtime_engine/motion_accumulator.h"
#include "app/runtime_engine/trail_snapshot.h"
#include "base/queue.h"
#include "host/events.h"

namespace murel::engine {

// All that the engine thread shares with others, besides its channel. It outlives the thread.
struct EngineSurroundings {
  EventSink& events;
  const std::optional<Path> app_data;
  const EngineSinks sinks;
  MotionAccumulator motion{};
  IoTraceSwitch trace_switch{};
  TrailSnapshotSlot trails{};
  CursorHint cursor_hint{};
};

using EngineChannel = Queue<EngineCommand>;

// Runs until Stop or a fault. Either way it lifts every finger and closes the channel.
void engine_thread_main(EngineSurroundings& surroundings, EngineChannel& channel);

}  // namespace murel::engine
