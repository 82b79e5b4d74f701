// Standard input and output as plain bytes, without the C library's buffering or line-end changes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace murel {

// Waits for some bytes. None at the end of the input, or when the thread is asked to stop.
// One thread only.
std::optional<std::string> read_standard_input();

// Both wait while the reader falls behind. False when nobody reads any more, or when the thread is
// asked to stop. One thread each.
bool write_standard_output(std::string_view bytes);
bool write_standard_error(std::string_view bytes);

// Whether standard error is a terminal or a console, which shows colours, rather than a file or a
// pipe, which would keep their codes as text.
bool standard_error_is_terminal();

}  // namespace murel
