// Judges a whole sweep, and puts the judgement into words. Pure functions.
#pragma once

#include "app/cursor_link/self_test/landing_pattern.h"

namespace murel {

inline constexpr const char* kTopologyTransitionFlag = "topology_transition";

struct DirectionSummary {
  DirectionVerdict verdict = DirectionVerdict::inconclusive;
  std::vector<std::string> flags;
  uint64_t total = 0;
  uint64_t observed = 0;
  uint64_t landed = 0;
  uint64_t matched = 0;

  void describe(Fields& fields);
};

struct SweepVerdict {
  std::map<std::string, DirectionSummary> per_direction;
  std::string_view session;
  std::vector<std::string> flags;
  std::string_view summary;
  std::string technical_details;

  // For a sweep that broke off before it could be judged.
  static SweepVerdict of_failure(const std::string& error);
  void describe(Fields& fields);
};

struct SelfTestVerdictRecord {
  SweepVerdict verdict;
  std::string finished_at;

  void describe(Fields& fields);
};

SweepVerdict self_test_verdict(const SelfTestEvidence& evidence);
// For the user to read or send in.
std::string self_test_report_text(const SelfTestEvidence& evidence, const SweepVerdict& verdict);

}  // namespace murel
