// Records each HID session in one JSON-lines file under "logs/diag": its start, a sample a second,
// the cursor's changes of rate, and a summary with findings. Any thread may call it. A recording
// that cannot be written is logged, and never hinders the session.
#pragma once

#include "app/hid/hid_session.h"
#include "app/troubleshooting/diag_findings.h"

namespace murel {

inline constexpr const char* kRecordingsFolder = "logs/diag";

class CursorLinkState;

class DiagSessionRecorder final : public HidSessionRecorder {
 public:
  DiagSessionRecorder(const std::optional<Path>& app_data, SerialLinkState& links,
                      CursorLinkState& phone);
  ~DiagSessionRecorder() override;

  void diag_session_start(std::string_view transport,
                          const std::optional<std::string>& port) override;
  void diag_session_stop() override;
  // Answers the run's id; none while nothing is being recorded.
  std::optional<std::string> note_gear_change(std::optional<uint32_t> from_hz, uint32_t to_hz);

  // The newest recording's lines; none when there is no recording.
  [[nodiscard]] Result<std::optional<Json::Array>> replay() const;
  std::optional<Path> open_path() const;

 private:
  class Run;

  bool cursor_bypasses_census() const;
  void sample_every_second(Run& run);
  std::optional<PhoneCursorArrival> fetch_arrival(const std::string& run_id);

  const std::optional<Path> folder_;
  SerialLinkState& links_;
  CursorLinkState& phone_;
  mutable std::mutex mutex_;
  std::unique_ptr<Run> run_;
  Thread sampler_;
};

}  // namespace murel
