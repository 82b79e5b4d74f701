// Reads the mouse on worker threads. The registration belongs to the process, so each worker has a
// generation, and one that ends late does not remove a newer one's. Any thread may use it.
#pragma once

#include <mutex>

#include "app/capture/log.h"
#include "base/queue.h"
#include "base/thread.h"
#include "base/time.h"
#include "pal/pointer.h"

namespace murel {

// Must not outlive its RawInput.
struct RawInputWorker {
  uint64_t generation = 0;
  Thread thread{};
};

class RawInput {
 public:
  struct Identity {
    CaptureVoice voice;
    std::string window_class;
    // "{}" stands for the generation.
    std::string_view thread_name;
    std::string_view up_message;
  };
  // Runs on the worker.
  using OnSample = std::function<void(const RawMouseSample&)>;

  RawInput(PointerSystem& pointer, Identity identity, OnSample on_sample);

  // Fails when there is no thread, or when the worker cannot open or register the mouse; a worker
  // that takes longer than a bound to do so is kept, and said to be late.
  [[nodiscard]] Result<RawInputWorker> spawn_worker(WindowId target);
  // Ends the registration now, if a worker of this object holds it.
  void sweep(std::string_view reason);

  // 0 for none.
  uint64_t owner_generation() const;
  // "worker-exit gen=3", or empty.
  std::string last_unregister() const;

 private:
  static constexpr Duration kWorkerStartLimit = 2s;

  // Tells `started` whether it reads the mouse, before it reads it.
  void run_worker(uint64_t generation, WindowId target, Queue<Result<>>& started);
  [[nodiscard]] Result<> register_worker(RawMouse& mouse, uint64_t generation);
  void give_up_registration(uint64_t generation);
  void unregister(std::string_view reason);

  PointerSystem& pointer_;
  const Identity identity_;
  const OnSample on_sample_;
  mutable std::mutex mutex_;
  uint64_t next_generation_ = 1;
  uint64_t owner_generation_ = 0;
  std::string last_unregister_;
};

}  // namespace murel
