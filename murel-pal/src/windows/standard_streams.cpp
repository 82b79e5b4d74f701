#include "pal/standard_streams.h"

#include <array>
#include <memory>
#include <string>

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

// A write to a pipe that nobody reads blocks, and under Wine not even CancelSynchronousIo ends it.
// So the writing is done by a thread like the input's, and a stop leaves it waiting alone.
struct OutputPump {
  explicit OutputPump(DWORD which) : stream(which) {}

  const DWORD stream;
  Handle wanted{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  Handle done{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  // Touched by the pump only between `wanted` and `done`.
  std::string bytes;
  bool written = false;
  // The caller's alone: whether the pump has a write that `done` has not yet answered.
  bool busy = false;
  Handle thread{CreateThread(nullptr, 0, &OutputPump::run, this, 0, nullptr)};

  static DWORD WINAPI run(void* self) {
    auto& pump = *static_cast<OutputPump*>(self);
    while (WaitForSingleObject(pump.wanted.get(), INFINITE) == WAIT_OBJECT_0) {
      pump.written = write_all(GetStdHandle(pump.stream), pump.bytes).has_value();
      SetEvent(pump.done.get());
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

namespace {

bool write_through(OutputPump& pump, std::string_view bytes) {
  // A write that a stop left behind has to end before another may begin.
  if (pump.busy && wait_for_handles(std::array{pump.done.get()}, kNever) != 0U) {
    return false;
  }
  pump.bytes.assign(bytes);
  pump.busy = true;
  SetEvent(pump.wanted.get());
  if (wait_for_handles(std::array{pump.done.get()}, kNever) != 0U) {
    return false;
  }
  pump.busy = false;
  return pump.written;
}

// The log's lines are coloured by escape sequences, which a console shows only when asked to.
void show_colours_in_console(HANDLE output) {
  DWORD mode = 0;
  if (GetConsoleMode(output, &mode) != FALSE) {
    SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
}

}  // namespace

bool write_standard_output(std::string_view bytes) {
  static auto* const pump = new OutputPump(STD_OUTPUT_HANDLE);
  return write_through(*pump, bytes);
}

bool write_standard_error(std::string_view bytes) {
  static auto* const pump = [] {
    show_colours_in_console(GetStdHandle(STD_ERROR_HANDLE));
    return new OutputPump(STD_ERROR_HANDLE);
  }();
  return write_through(*pump, bytes);
}

bool standard_error_is_terminal() {
  // Only a console has a mode; a file or a pipe has none.
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != FALSE;
}

}  // namespace murel
