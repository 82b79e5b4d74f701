#include "tests/support/basics/running_program.h"

#include "tests/support/basics/basics.h"

namespace murel::test {

RunningProgram::RunningProgram(const ProcessOptions& options)
    : process_(must(Process::spawn(options))),
      pump_(Thread::start_essential("test-pump", [this] { pump(); })) {}

RunningProgram::~RunningProgram() {
  pump_.stop_and_join();
  process_.kill();
}

void RunningProgram::pump() {
  const auto exit_code =
      process_.wait(kNever, [this](Process::Stream stream, std::string_view bytes) {
        const std::lock_guard lock(mutex_);
        (stream == Process::Stream::output ? output_ : errors_) += bytes;
      });
  const std::lock_guard lock(mutex_);
  exit_code_ = exit_code.value_or(std::nullopt);
  ended_.notify_all();
}

void RunningProgram::ask_to_stop(Process::StopRequest request) {
  must(process_.ask_to_stop(request));
}

int RunningProgram::wait() {
  std::unique_lock lock(mutex_);
  if (!ended_.wait_until(lock, patience(), [this] { return exit_code_.has_value(); })) {
    throw std::runtime_error("the program did not end: " + errors_);
  }
  return *exit_code_;
}

bool RunningProgram::has_ended() const {
  const std::lock_guard lock(mutex_);
  return exit_code_.has_value();
}

std::string RunningProgram::output() const {
  const std::lock_guard lock(mutex_);
  return output_;
}

std::string RunningProgram::errors() const {
  const std::lock_guard lock(mutex_);
  return errors_;
}

}  // namespace murel::test
