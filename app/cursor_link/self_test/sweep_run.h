// The body of one sweep: three directions, a move to another display when nothing lands at all,
// the verdict, and the artifact file that holds it all. It runs on the sweep's thread.
#pragma once

#include "app/cursor_link/self_test/sweep_context.h"
#include "app/cursor_link/self_test/verdict.h"

namespace murel {

// What the page is told at the end.
struct SelfTestVerdict {
  std::string sweep_id;
  SweepVerdict verdict;
  std::string report_text;
  std::string artifact_path;
  std::string log_path;

  void describe(Fields& fields);
};

// A pass that fails still leads to a verdict; the errors are those that leave none.
[[nodiscard]] Result<SelfTestVerdict> self_test_sweep_run(SweepContext& sweep);

}  // namespace murel
