// The escapes of addresses and forms, as their readers see them.
#pragma once

#include <string>
#include <string_view>

namespace murel {

// With each %XX escape decoded, and '+' read as `plus` (a space in a form's values). Each invalid
// sequence of the result becomes U+FFFD.
std::string percent_decoded(std::string_view text, char plus = '+');

}  // namespace murel
