// Errors are values. A function that can fail returns a Result, and the type itself must not be
// discarded: the compiler finds every dropped error. Where a failure needs no handling, say why
// with ignore_error(result, "reason").
#pragma once

#include <fmt/core.h>

#include <cstddef>
#include <string>
#include <tl/expected.hpp>
#include <type_traits>
#include <utility>

namespace murel {

// tl::expected with its whole interface; only the attribute and the mapped types differ.
template <class T = void, class E = std::string>
class [[nodiscard]] Result : public tl::expected<T, E> {
  using Base = tl::expected<T, E>;

 public:
  using Base::Base;
  Result() = default;
  Result(const Base& other) : Base(other) {}
  Result(Base&& other) : Base(std::move(other)) {}

  // As the library assigns; taking its assignments in whole would make `result = 5` ambiguous.
  template <class U>
  requires(!std::is_same_v<std::remove_cvref_t<U>, Result> &&
           std::is_assignable_v<Base&, U>) Result&
  operator=(U&& value) {
    base() = std::forward<U>(value);
    return *this;
  }

  // Mapping keeps a result that must not be discarded.
  template <class F>
  auto map(F&& f) & {
    return keep(base().map(std::forward<F>(f)));
  }
  template <class F>
  auto map(F&& f) const& {
    return keep(base().map(std::forward<F>(f)));
  }
  template <class F>
  auto map(F&& f) && {
    return keep(std::move(base()).map(std::forward<F>(f)));
  }
  template <class F>
  auto map_error(F&& f) & {
    return keep(base().map_error(std::forward<F>(f)));
  }
  template <class F>
  auto map_error(F&& f) const& {
    return keep(base().map_error(std::forward<F>(f)));
  }
  template <class F>
  auto map_error(F&& f) && {
    return keep(std::move(base()).map_error(std::forward<F>(f)));
  }

 private:
  Base& base() & { return *this; }
  const Base& base() const& { return *this; }
  Base&& base() && { return std::move(*this); }

  template <class U, class G>
  static Result<U, G> keep(tl::expected<U, G>&& mapped) {
    return Result<U, G>(std::move(mapped));
  }
};

// Without it, comparing two Results would match the library's comparison with a value too.
template <class T, class E>
bool operator==(const Result<T, E>& left, const Result<T, E>& right) {
  return static_cast<const tl::expected<T, E>&>(left) ==
         static_cast<const tl::expected<T, E>&>(right);
}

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

// The one way to drop a result on purpose: `ignore_error(link.send(bye), "the peer is leaving");`.
template <class T, class E, size_t N>
void ignore_error(const tl::expected<T, E>& /*result*/, const char (&reason)[N]) {
  static_assert(N > 1, "say why the error needs no handling");
  (void)reason;
}

template <class T>
inline constexpr bool is_result = false;
template <class T, class E>
inline constexpr bool is_result<Result<T, E>> = true;
template <class T, class E>
inline constexpr bool is_result<tl::expected<T, E>> = true;

}  // namespace murel

// and_then and or_else accept a function that returns a Result.
template <class T, class E>
struct tl::detail::is_expected_impl<murel::Result<T, E>> : std::true_type {};

// Returns the error of a failed Result to the caller; a successful one is discarded.
#define MUREL_TRY(...)                                      \
  do {                                                      \
    if (auto&& murel_tried = (__VA_ARGS__); !murel_tried) { \
      return ::murel::fail(murel_tried.error());            \
    }                                                       \
  } while (false)
