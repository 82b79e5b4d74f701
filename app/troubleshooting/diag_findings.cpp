#include "app/troubleshooting/diag_findings.h"

#include "base/numbers.h"

namespace murel {
namespace {

// The firmware's totals start again when the board does; a total that fell tells nothing.
int64_t losses_between(const FirmwareLoad& before, const FirmwareLoad& after) {
  return int64_t{saturating_sub(after.vendor_drops, before.vendor_drops)} +
         saturating_sub(after.hid_a_overflow, before.hid_a_overflow) +
         saturating_sub(after.mouse_overflow, before.mouse_overflow);
}

int64_t imbalance(const ConservationCheck& run, const ConservationCheck& all_time) {
  return all_time.delta() != 0 ? run.delta() : 0;
}

}  // namespace

void DiagFinding::describe(Fields& fields) {
  fields.add("code", code);
  fields.add("count", count);
}

DiagFindings::DiagFindings(const SerialLinkStatus& at_start, WriteFaults faults_at_start)
    : faults_at_start_(faults_at_start), last_load_(at_start.firmware_load) {}

void DiagFindings::observe(const DiagSample& sample) {
  clamped_samples_ += sample.touch_move_clamped ? 1 : 0;
  if (sample.firmware_load) {
    firmware_losses_ += last_load_ ? losses_between(*last_load_, *sample.firmware_load) : 0;
    last_load_ = sample.firmware_load;
  }
}

std::array<int64_t, 2> DiagFindings::imbalances(const CursorConservation& run,
                                                const CursorConservation& all_time) const {
  return {used_uncounted_route_ ? 0 : imbalance(run.generation, all_time.generation),
          imbalance(run.writer, all_time.writer)};
}

bool DiagFindings::is_unbalanced(const CursorConservation& run,
                                 const CursorConservation& all_time) const {
  return imbalances(run, all_time) != std::array<int64_t, 2>{};
}

std::vector<DiagFinding> DiagFindings::conclude(const CursorConservation& run,
                                                const CursorConservation& all_time,
                                                WriteFaults faults) const {
  const auto [generation, writer] = imbalances(run, all_time);
  std::vector<DiagFinding> findings{
      {FindingCode::write_errors, static_cast<int64_t>(faults.errors - faults_at_start_.errors)},
      {FindingCode::write_stalls, static_cast<int64_t>(faults.stalls - faults_at_start_.stalls)},
      {FindingCode::generation_unbalanced, generation},
      {FindingCode::writer_unbalanced, writer},
      {FindingCode::touch_move_clamped, clamped_samples_},
      {FindingCode::firmware_loss, firmware_losses_},
  };
  std::erase_if(findings, [](const DiagFinding& finding) { return finding.count == 0; });
  return findings;
}

}  // namespace murel
