// Text is UTF-8 in std::string. These functions accept any bytes and ignore the locale.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace murel {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Utf8Character {
  char32_t value = kReplacementCharacter;
  size_t size =
      1;  // In bytes. For an invalid sequence: its longest well-formed prefix, at least 1.
  bool valid = false;
};

// The first character of a text that is not empty.
Utf8Character decode_utf8(std::string_view text);
void append_utf8(std::string& text, char32_t character);

bool is_valid_utf8(std::string_view text);
// Each invalid sequence becomes U+FFFD.
std::string lossy_utf8(std::string_view bytes);
std::string_view first_characters(std::string_view text, size_t count);
// The longest prefix of at most `max_bytes` that ends on a character boundary.
std::string_view cut_at_boundary(std::string_view text, size_t max_bytes);

// For the Windows interfaces, whose wide characters are UTF-16 units. Both are lossy.
std::wstring to_wide(std::string_view text);
std::string from_wide(std::wstring_view text);

// Unicode white space.
bool is_white_space(char32_t character);
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// Keeps empty pieces: "a,,b" gives three.
std::vector<std::string_view> split(std::string_view text, char separator);
// The pieces between runs of white space.
std::vector<std::string_view> split_words(std::string_view text);
std::string join(const std::vector<std::string>& pieces, std::string_view separator);

bool contains(std::string_view text, std::string_view piece);
std::string to_lower_ascii(std::string_view text);
std::string to_upper_ascii(std::string_view text);
bool equals_ignoring_case(std::string_view left, std::string_view right);

// Writes control characters as \n, \r, \t or \u{1b}, so that outside text cannot forge a log line.
std::string escape_controls(std::string_view text);
// In double quotes, with backslashes, double quotes and control characters escaped.
std::string quote(std::string_view text);

}  // namespace murel
