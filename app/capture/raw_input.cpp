#include "app/capture/raw_input.h"

#include <utility>

#include "base/scope_exit.h"

namespace murel {

RawInput::RawInput(PointerSystem& pointer, Identity identity, OnSample on_sample)
    : pointer_(pointer), identity_(std::move(identity)), on_sample_(std::move(on_sample)) {}

Result<RawInputWorker> RawInput::spawn_worker(WindowId target) {
  auto started = std::make_shared<Queue<Result<>>>();
  RawInputWorker worker;
  {
    const std::lock_guard lock(mutex_);
    worker.generation = next_generation_++;
    Result<Thread> thread = Thread::start(
        fmt::format(fmt::runtime(identity_.thread_name), worker.generation),
        [=, this, generation = worker.generation] { run_worker(generation, target, *started); });
    MUREL_TRY(thread);
    worker.thread = std::move(*thread);
  }
  // Without a mouse to read, a start that answered success would leave the player aiming with
  // nothing: the caller hears why.
  const std::optional<Result<>> up = started->pop(steady_now() + kWorkerStartLimit);
  if (!up) {
    const auto& [log, prefix] = identity_.voice;
    log.warn("{} raw-input worker gen={} has not opened the mouse after {} ms; it goes on trying",
             prefix, worker.generation, whole_millis(kWorkerStartLimit));
  } else if (!*up) {
    return fail(up->error());
  }
  return worker;
}

void RawInput::run_worker(uint64_t generation, WindowId target, Queue<Result<>>& started) {
  const auto& [log, prefix] = identity_.voice;
  const auto mouse = pointer_.open_raw_mouse(identity_.window_class, target);
  if (!mouse) {
    log.warn("{} create message window failed: {}", prefix, mouse.error());
    started.push(fail("create message window failed: {}", mouse.error()));
    return;
  }
  if (Result<> registered = register_worker(**mouse, generation); !registered) {
    started.push(std::move(registered));
    return;
  }
  started.push({});
  log.info("{} gen={} hwnd={}", identity_.up_message, generation, (*mouse)->window());
  // Also after a fault: the user would otherwise be left without a mouse.
  const ScopeExit give_up([&] { give_up_registration(generation); });
  (*mouse)->read_samples(on_sample_);
}

Result<> RawInput::register_worker(RawMouse& mouse, uint64_t generation) {
  const auto& [log, prefix] = identity_.voice;
  const std::lock_guard lock(mutex_);
  if (this_thread::stop_requested()) {
    log.info("{} raw-input worker stopped before register gen={}", prefix, generation);
    return fail("the raw-input worker was stopped as it started");
  }
  if (const Result<> registered = mouse.register_input(); !registered) {
    log.warn("register_raw_input_failed: {}", registered.error());
    return fail("register_raw_input_failed: {}", registered.error());
  }
  owner_generation_ = generation;
  return {};
}

void RawInput::give_up_registration(uint64_t generation) {
  const auto& [log, prefix] = identity_.voice;
  const std::lock_guard lock(mutex_);
  if (owner_generation_ == generation) {
    unregister("worker-exit");
  } else {
    log.info("{} raw-input unregister skipped (not owner) gen={} source=worker-exit", prefix,
             generation);
  }
  log.info("{} raw-input window closed gen={}", prefix, generation);
}

void RawInput::sweep(std::string_view reason) {
  const std::lock_guard lock(mutex_);
  if (owner_generation_ != 0) {
    unregister(reason);
  }
}

void RawInput::unregister(std::string_view reason) {
  const auto& [log, prefix] = identity_.voice;
  const uint64_t generation = std::exchange(owner_generation_, 0);
  if (const Result<> removed = pointer_.unregister_raw_mouse(); !removed) {
    log.warn("{} raw-input unregister failed: {} source={} gen={}", prefix, removed.error(), reason,
             generation);
  }
  last_unregister_ = fmt::format("{} gen={}", reason, generation);
  log.info("{} raw-input unregistered source={} gen={}", prefix, reason, generation);
}

uint64_t RawInput::owner_generation() const {
  const std::lock_guard lock(mutex_);
  return owner_generation_;
}

std::string RawInput::last_unregister() const {
  const std::lock_guard lock(mutex_);
  return last_unregister_;
}

}  // namespace murel
