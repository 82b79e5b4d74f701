#include "tests/support/mouse/simulated_pointer.h"

#include "base/thread.h"

namespace murel::test {
namespace {

class SimulatedMouse final : public RawMouse {
 public:
  explicit SimulatedMouse(SimulatedPointer& pointer) : pointer_(pointer) {}

  Result<> register_input() override {
    if (pointer_.state().refuses_registration) {
      return fail("refused");
    }
    pointer_.change([this](SimulatedPointer::State& state) { state.receiver = samples_; });
    return {};
  }

  void read_samples(const std::function<void(const RawMouseSample&)>& on_sample) override {
    const std::stop_callback wake(this_thread::stop_token(), [this] { samples_->close(); });
    while (const std::optional<RawMouseSample> sample = samples_->pop()) {
      on_sample(*sample);
    }
    pointer_.await_closing();
  }

  WindowId window() const override { return 1; }

 private:
  SimulatedPointer& pointer_;
  const std::shared_ptr<Queue<RawMouseSample>> samples_ = std::make_shared<Queue<RawMouseSample>>();
};

}  // namespace

SimulatedPointer::State SimulatedPointer::state() const {
  const std::lock_guard lock(mutex_);
  return state_;
}

void SimulatedPointer::change(const std::function<void(State&)>& change) {
  const std::lock_guard lock(mutex_);
  change(state_);
  changed_.notify_all();
}

void SimulatedPointer::await_closing() {
  std::unique_lock lock(mutex_);
  // A test that never lets go must not hold the worker, and so the suite, for good.
  changed_.wait_until(lock, deadline_after(30s), [this] { return !state_.closing_held; });
}

bool SimulatedPointer::send(const RawMouseSample& sample) {
  const auto receiver = state().receiver;
  return receiver && receiver->push(sample);
}

std::optional<ScreenRect> SimulatedPointer::client_area(WindowId window) {
  return window == kWindow ? std::optional(state().window) : std::nullopt;
}

Result<> SimulatedPointer::clip(std::optional<ScreenRect> rect) {
  change([&](State& state) { state.clip = rect; });
  return {};
}

void SimulatedPointer::move_to(ScreenPoint point) {
  change([&](State& state) { state.position = point; });
}

Result<std::unique_ptr<RawMouse>> SimulatedPointer::open_raw_mouse(
    const std::string& /*window_class*/, WindowId /*target*/) {
  return std::make_unique<SimulatedMouse>(*this);
}

Result<> SimulatedPointer::unregister_raw_mouse() {
  change([](State& state) { state.receiver.reset(); });
  return {};
}

}  // namespace murel::test
