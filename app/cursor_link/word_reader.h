// Reads the words of a phone's line, one after the other, into typed values.
#pragma once

#include "base/numbers.h"
#include "base/text.h"

namespace murel {

// These leave `value` as it was, and answer false, when the word does not read.
template <std::integral T>
bool read_word(std::string_view word, T& value) {
  const std::optional<T> read = parse_integer<T>(word);
  value = read.value_or(value);
  return read.has_value();
}

inline bool read_word(std::string_view word, double& value) {
  const std::optional<double> read = parse_double(word);
  value = read.value_or(value);
  return read.has_value();
}

inline bool read_word(std::string_view word, std::string& value) {
  value = word;
  return true;
}

// Words beyond the values are passed over.
template <class... Values>
bool read_first_words(std::string_view text, Values&... values) {
  const std::vector<std::string_view> words = split_words(text);
  auto word = words.begin();
  return words.size() >= sizeof...(values) && (read_word(*word++, values) && ...);
}

template <class... Values>
bool read_all_words(std::string_view text, Values&... values) {
  return split_words(text).size() == sizeof...(values) && read_first_words(text, values...);
}

}  // namespace murel
