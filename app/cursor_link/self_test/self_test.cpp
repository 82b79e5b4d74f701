#include "app/cursor_link/self_test/self_test.h"

#include "app/cursor_link/self_test/sweep_run.h"

namespace murel {

Result<std::string> SelfTest::start_sweep() {
  MUREL_TRY(raw_test_.check_self_test_owns_hid());
  const std::optional<RawTestSession> session = raw_test_.session();
  if (!session || !session->self_test) {
    return fail("raw_test_not_active");
  }
  std::optional<Path> artifact = link_.folders.app_data();
  if (artifact) {
    *artifact /= Path(kRawTestFolder) / session->file_name("mapping-self-test", "jsonl");
  }

  const std::lock_guard lock(mutex_);
  if (sweep_) {
    return fail("sweep_already_running");
  }
  const auto sweep =
      std::make_shared<SweepContext>(link_, raw_test_, *session, random_link_token(), artifact);
  // The previous sweep has at most its last event left to emit.
  thread_.join();
  Result<Thread> thread = Thread::start("murel-selftest-sweep", [this, sweep] { run(*sweep); });
  if (!thread) {
    return fail("sweep_spawn_failed: {}", thread.error());
  }
  thread_ = std::move(*thread);
  sweep_ = sweep;
  return sweep->id;
}

Result<> SelfTest::cancel_sweep(std::string_view sweep_id) {
  if (const std::shared_ptr<SweepContext> sweep = running()) {
    if (sweep->id != sweep_id) {
      return fail("sweep_id_mismatch");
    }
    sweep->cancel_flag = true;
  }
  return {};
}

void SelfTest::publish(const CalReport& report) {
  if (const auto sweep = running(); sweep && sweep->session.id == report.session_id) {
    sweep->events.send(report.body);
  }
}

std::optional<Path> SelfTest::artifact_path() const {
  const std::shared_ptr<SweepContext> sweep = running();
  return sweep ? sweep->artifact_path : std::nullopt;
}

void SelfTest::stop() {
  std::unique_lock lock(mutex_);
  Thread thread = std::move(thread_);
  lock.unlock();
  thread.stop_and_join();
}

std::shared_ptr<SweepContext> SelfTest::running() const {
  const std::lock_guard lock(mutex_);
  return sweep_;
}

void SelfTest::run(SweepContext& sweep) {
  Result<SelfTestVerdict> outcome;
  if (const Result<> ran = catch_faults([&] { outcome = self_test_sweep_run(sweep); }); !ran) {
    outcome = fail(ran.error());
  }
  if (const Result<> ended = raw_test_.end_session(sweep.session.id); !ended) {
    kCursorLinkLog.warn("self test: raw test session end not acknowledged: {}", ended.error());
  }
  {
    const std::lock_guard lock(mutex_);
    sweep_.reset();
  }
  const SelfTestVerdict done =
      outcome
          ? *outcome
          : SelfTestVerdict{sweep.id, SweepVerdict::of_failure(outcome.error()), outcome.error()};
  link_.events.emit("murel://mapping-self-test-done", to_json(done));
}

}  // namespace murel
