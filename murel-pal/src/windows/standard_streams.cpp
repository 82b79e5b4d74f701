#include "pal/standard_streams.h"

#include <array>
#include <memory>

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
  return write_all(GetStdHandle(STD_OUTPUT_HANDLE), bytes).has_value();
}

}  // namespace murel
