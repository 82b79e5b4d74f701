// Strict number parsing, and arithmetic that saturates where C++ would be undefined.
#pragma once

#include <charconv>
#include <concepts>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace murel {

// An optional "+" (or "-" for a signed type) and digits, within range; nothing else, no blanks.
template <std::integral T>
std::optional<T> parse_integer(std::string_view text, int base = 10) {
  if (text.starts_with('+') && !text.starts_with("+-")) {
    text.remove_prefix(1);
  }
  T value{};
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  if (error != std::errc{} || stop != end) {
    return std::nullopt;
  }
  return value;
}

// A decimal number with optional sign and exponent, or "inf" or "nan"; nothing else.
// What is out of range becomes infinite or zero.
std::optional<double> parse_double(std::string_view text);

// The shortest text that reads back exactly, always with a fraction or an exponent: 12.0, 1e21.
std::string format_double(double value);

// Rounds half away from zero to so many decimals.
double round_to_decimals(double value, int decimals);

// Truncates toward zero and saturates; NaN gives 0.
template <std::integral T>
constexpr T saturating_cast(double value) {
  using Limits = std::numeric_limits<T>;
  if (value >= static_cast<double>(Limits::max())) {
    return Limits::max();
  }
  if (value > static_cast<double>(Limits::min())) {
    return static_cast<T>(value);
  }
  return value <= static_cast<double>(Limits::min()) ? Limits::min() : T{0};
}

template <std::integral T, std::integral From>
constexpr T saturating_cast(From value) {
  using Limits = std::numeric_limits<T>;
  if (std::in_range<T>(value)) {
    return static_cast<T>(value);
  }
  return std::cmp_less(value, 0) ? Limits::min() : Limits::max();
}

template <std::integral T>
constexpr T saturating_add(T left, std::type_identity_t<T> right) {
  using Limits = std::numeric_limits<T>;
  if (right > 0) {
    return left > Limits::max() - right ? Limits::max() : static_cast<T>(left + right);
  }
  return left < Limits::min() - right ? Limits::min() : static_cast<T>(left + right);
}

template <std::integral T>
constexpr T saturating_sub(T left, std::type_identity_t<T> right) {
  using Limits = std::numeric_limits<T>;
  if (right > 0) {
    return left < Limits::min() + right ? Limits::min() : static_cast<T>(left - right);
  }
  return left > Limits::max() + right ? Limits::max() : static_cast<T>(left - right);
}

}  // namespace murel
