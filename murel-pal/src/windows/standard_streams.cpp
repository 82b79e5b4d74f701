#include "pal/standard_streams.h"

#include <array>
#include <atomic>
#include <memory>

#include "base/thread.h"
#include "windows/handle.h"

namespace murel {
namespace {

// A read of a console or an anonymous pipe cannot be woken reliably. So it is done by a thread that
// touches nothing but this object, which is never freed, and that ends with the input or the
// process.
struct InputPump {
  Handle wanted{CreateEventW(nullptr, FALSE, TRUE, nullptr)};
  Handle filled{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  std::array<char, 65'536> buffer{};
  DWORD count = 0;
  Handle thread{CreateThread(nullptr, 0, &InputPump::run, this, 0, nullptr)};

  static DWORD WINAPI run(void* self) {
    auto& pump = *static_cast<InputPump*>(self);
    while (WaitForSingleObject(pump.wanted.get(), INFINITE) == WAIT_OBJECT_0 &&
           ReadFile(GetStdHandle(STD_INPUT_HANDLE), pump.buffer.data(), sizeof pump.buffer,
                    &pump.count, nullptr) != FALSE &&
           pump.count > 0) {
      SetEvent(pump.filled.get());
    }
    return 0;
  }
};

}  // namespace

std::optional<std::string> read_standard_input() {
  static auto* const pump = new InputPump;
  if (wait_for_handles(std::array{pump->filled.get(), pump->thread.get()}, kNever) != 0U) {
    return std::nullopt;
  }
  std::string bytes(pump->buffer.data(), pump->count);
  SetEvent(pump->wanted.get());
  return bytes;
}

bool write_standard_output(std::string_view bytes) {
  // A write to a pipe that nobody reads blocks, and only CancelSynchronousIo ends it. The request
  // may come just before WriteFile starts to wait, so it is repeated until the write is over.
  HANDLE thread = nullptr;
  if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread, 0,
                      FALSE, DUPLICATE_SAME_ACCESS) == FALSE) {
    return write_all(GetStdHandle(STD_OUTPUT_HANDLE), bytes).has_value();
  }
  const Handle writer(thread);
  const DWORD writer_id = GetCurrentThreadId();
  std::atomic<bool> writing = true;
  bool written = false;
  {
    const std::stop_callback cancel(this_thread::stop_token(), [&] {
      // Run at once, on this thread, when the stop came first: then nothing is written at all.
      if (GetCurrentThreadId() == writer_id) {
        return;
      }
      while (writing && CancelSynchronousIo(writer.get()) == FALSE &&
             GetLastError() == ERROR_NOT_FOUND) {
        Sleep(1);
      }
    });
    written = !this_thread::stop_requested() &&
              write_all(GetStdHandle(STD_OUTPUT_HANDLE), bytes).has_value();
    writing = false;
  }
  return written;
}

}  // namespace murel
