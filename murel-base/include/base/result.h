// Errors are values. A function that can fail returns a Result and is marked [[nodiscard]].
#pragma once

#include <fmt/core.h>

#include <string>
#include <tl/expected.hpp>
#include <type_traits>
#include <utility>

namespace murel {

template <class T = void, class E = std::string>
using Result = tl::expected<T, E>;

// `return fail(error);` in any function whose Result has that error type.
template <class E>
requires(!std::is_convertible_v<E, const char*>)
    [[nodiscard]] tl::unexpected<std::decay_t<E>> fail(E&& error) {
  return tl::unexpected<std::decay_t<E>>(std::forward<E>(error));
}

// `return fail("open {}: {}", name, error);` for an error text.
template <class... Args>
[[nodiscard]] tl::unexpected<std::string> fail(fmt::format_string<Args...> text, Args&&... args) {
  return tl::unexpected<std::string>(fmt::format(text, std::forward<Args>(args)...));
}

template <class T>
inline constexpr bool is_result = false;
template <class T, class E>
inline constexpr bool is_result<tl::expected<T, E>> = true;

}  // namespace murel

// Returns the error of a failed Result to the caller; a successful one is discarded.
#define MUREL_TRY(...)                                      \
  do {                                                      \
    if (auto&& murel_tried = (__VA_ARGS__); !murel_tried) { \
      return ::murel::fail(murel_tried.error());            \
    }                                                       \
  } while (false)
