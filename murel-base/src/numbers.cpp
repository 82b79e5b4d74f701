#include "base/numbers.h"

#include <array>
#include <cmath>

#include "base/text.h"

namespace murel {

namespace {

// For a number that is too small or too large for a double.
double nearest_to_out_of_range(std::string_view text) {
  const size_t exponent = text.find_first_of("eE");
  const bool tiny = exponent != std::string_view::npos
                        ? text[exponent + 1] == '-'
                        : text.find('.') < text.find_first_of("123456789");
  const double size = tiny ? 0 : std::numeric_limits<double>::infinity();
  return text.starts_with('-') ? -size : size;
}

}  // namespace

std::optional<double> parse_double(std::string_view text) {
  if (text.starts_with('+') && !text.starts_with("+-")) {
    text.remove_prefix(1);
  }
  double value = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error == std::errc::invalid_argument || stop != end) {
    return std::nullopt;
  }
  return error == std::errc{} ? value : nearest_to_out_of_range(text);
}

std::string format_double(double value) {
  if (!std::isfinite(value)) {
    return std::isnan(value) ? "NaN" : value > 0 ? "inf" : "-inf";
  }
  const double size = std::abs(value);
  const bool plain = size == 0 || (size >= 1e-5 && size < 1e16);
  std::array<char, 32> buffer{};
  char* const end = std::to_chars(buffer.begin(), buffer.end(), value,
                                  plain ? std::chars_format::fixed : std::chars_format::scientific)
                        .ptr;
  const std::string text(buffer.data(), end);
  if (plain) {
    return contains(text, ".") ? text : text + ".0";
  }
  // to_chars writes 1e+21 and 1e-07.
  const size_t exponent = text.find('e') + 1;
  return text.substr(0, exponent) +
         std::to_string(parse_integer<int>(text.substr(exponent)).value_or(0));
}

double round_to_decimals(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

}  // namespace murel
