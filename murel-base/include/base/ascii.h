// Classes of characters that, unlike those of <cctype>, ignore the locale and take any byte.
#pragma once

namespace murel {

constexpr bool is_ascii_alphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace murel
