#include "windows/handle.h"

#include <algorithm>
#include <array>

#include "base/numbers.h"
#include "base/thread.h"

namespace murel {

void Handle::reset() {
  if (handle_ != nullptr) {
    CloseHandle(std::exchange(handle_, nullptr));
  }
}

OsResult<> checked(BOOL succeeded) {
  if (succeeded == FALSE) {
    return fail(OsError::last());
  }
  return {};
}

std::optional<size_t> wait_for_handles(std::span<const HANDLE> handles, Instant deadline) {
  const Handle stop_event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  const std::stop_callback wake(this_thread::stop_token(), [&] { SetEvent(stop_event.get()); });
  std::array<HANDLE, 8> all{};
  std::ranges::copy(handles, all.begin());
  all.at(handles.size()) = stop_event.get();

  const Instant now = steady_now();
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(std::max(deadline, now) - now);
  const DWORD index = WaitForMultipleObjects(static_cast<DWORD>(handles.size() + 1), all.data(),
                                             FALSE, saturating_cast<DWORD>(left.count()));
  return index < handles.size() ? std::optional<size_t>(index) : std::nullopt;
}

OsResult<> write_all(HANDLE handle, std::string_view bytes) {
  for (DWORD count = 0; !bytes.empty(); bytes.remove_prefix(count)) {
    MUREL_TRY(checked(
        WriteFile(handle, bytes.data(), saturating_cast<DWORD>(bytes.size()), &count, nullptr)));
  }
  return {};
}

}  // namespace murel
