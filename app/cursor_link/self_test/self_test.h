// Starts and cancels the self-test's sweep, and owns its thread. A sweep ends its raw-touch test
// and then emits exactly one "murel://mapping-self-test-done". Any thread may call.
#pragma once

#include "app/cursor_link/raw_test/raw_test.h"
#include "base/thread.h"

namespace murel {

struct SweepContext;

class SelfTest {
 public:
  SelfTest(PhoneLink& link, RawTest& raw_test) : link_(link), raw_test_(raw_test) {}

  // Answers the sweep's id.
  [[nodiscard]] Result<std::string> start_sweep();
  [[nodiscard]] Result<> cancel_sweep(std::string_view sweep_id);
  // Hands a running sweep what the phone reports in its session.
  void publish(const CalReport& report);
  // The artifact that is being written.
  std::optional<Path> artifact_path() const;
  void stop();

 private:
  std::shared_ptr<SweepContext> running() const;
  void run(SweepContext& sweep);

  PhoneLink& link_;
  RawTest& raw_test_;
  mutable std::mutex mutex_;
  std::shared_ptr<SweepContext> sweep_;
  Thread thread_;
};

}  // namespace murel
