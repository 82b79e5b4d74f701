// Recordings, exports, feedback and temporary logs, joined to the areas that they look into.
#pragma once

#include "app/cursor_link/cursor_link_state.h"
#include "app/runtime_engine/engine_handle.h"
#include "app/shell/device_links.h"
#include "app/troubleshooting/diag_session.h"
#include "app/troubleshooting/diagnostics_export.h"
#include "app/troubleshooting/feedback.h"
#include "app/troubleshooting/temp_logs.h"

namespace murel {

class Troubleshooting {
 public:
  Troubleshooting(const Folders& folders, const DriverJournal& journal, CloudFrame& cloud,
                  DeviceLinks& devices, CursorLinkState& phone, const EngineHandle& engine,
                  std::vector<const TopicLog*> topic_logs);

  void manage_in(StateRegistry& states);

 private:
  std::vector<Path> open_files() const;

  CursorLinkState& phone_;
  const EngineHandle& engine_;
  const std::vector<const TopicLog*> topic_logs_;
  DiagSessionRecorder recorder_;
  DiagnosticsExport export_;
  Feedback feedback_;
  TempLogs temp_logs_;
};

}  // namespace murel
