// What a recording's counters prove to have gone wrong. One thread at a time.
#pragma once

#include "app/serial/serial_report.h"

namespace murel {

enum class FindingCode {
  write_errors,
  write_stalls,
  generation_unbalanced,
  writer_unbalanced,
  touch_move_clamped,
  firmware_loss,
};
constexpr auto enum_names(FindingCode) {
  return names("write_errors", "write_stalls", "generation_unbalanced", "writer_unbalanced",
               "touch_move_clamped", "firmware_loss");
}

struct DiagFinding {
  FindingCode code = FindingCode::write_errors;
  // Writes, packets, samples or frames, by the code.
  int64_t count = 0;

  void describe(Fields& fields);
};

class DiagFindings {
 public:
  DiagFindings(const SerialLinkStatus& at_start, WriteFaults faults_at_start);

  void observe(const DiagSample& sample);
  // Packets may have been made that no counter saw leave, so the generation check proves nothing.
  void observe_uncounted_route() { used_uncounted_route_ = true; }

  // Whether a check fails both over the run and over all time. Failing only the first means that a
  // packet was on its way when the run began.
  bool is_unbalanced(const CursorConservation& run, const CursorConservation& all_time) const;
  std::vector<DiagFinding> conclude(const CursorConservation& run,
                                    const CursorConservation& all_time, WriteFaults faults) const;

 private:
  std::array<int64_t, 2> imbalances(const CursorConservation& run,
                                    const CursorConservation& all_time) const;

  const WriteFaults faults_at_start_;
  std::optional<FirmwareLoad> last_load_;
  int64_t firmware_losses_ = 0;
  int64_t clamped_samples_ = 0;
  bool used_uncounted_route_ = false;
};

}  // namespace murel
