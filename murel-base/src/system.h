// What this library needs of the system beyond the public functions that system_linux.cpp and
// system_windows.cpp implement directly.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/time.h"

namespace murel {

void set_current_thread_name(const std::string& name);
std::chrono::minutes local_offset_at(WallTime time);
// Writes what it can by the deadline, for a process that is about to end.
void write_standard_error_until(std::string_view bytes, Instant deadline);

}  // namespace murel
