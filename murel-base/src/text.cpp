#include "base/text.h"

#include <fmt/core.h>

#include <algorithm>

namespace murel {
namespace {

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

bool is_control(char32_t character) {
  return character < 0x20 || (character >= 0x7F && character <= 0x9F) || character == 0x2028 ||
         character == 0x2029;
}

template <class Visit>
void for_each_character(std::string_view text, Visit visit) {
  while (!text.empty()) {
    const Utf8Character character = decode_utf8(text);
    visit(character);
    text.remove_prefix(character.size);
  }
}

void append_escaped(std::string& text, char32_t character) {
  if (!is_control(character)) {
    append_utf8(text, character);
  } else if (character == '\n') {
    text += "\\n";
  } else if (character == '\r') {
    text += "\\r";
  } else if (character == '\t') {
    text += "\\t";
  } else {
    text += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(character));
  }
}

char lower(char letter) {
  return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
}

char upper(char letter) {
  return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
}

}  // namespace

Utf8Character decode_utf8(std::string_view text) {
  const unsigned lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) {
    return {lead, 1, true};
  }
  if (lead < 0xC2 || lead > 0xF4) {
    return {};
  }
  const size_t size = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // The second byte's range rules out overlong forms, surrogates and values past U+10FFFF.
  unsigned low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  unsigned high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  char32_t value = lead & (0x7FU >> size);
  for (size_t i = 1; i < size; ++i) {
    const unsigned byte = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
    if (byte < low || byte > high) {
      return {kReplacementCharacter, i, false};
    }
    value = (value << 6) | (byte & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {value, size, true};
}

void append_utf8(std::string& text, char32_t character) {
  if (character < 0x80) {
    text += static_cast<char>(character);
    return;
  }
  const int continuations = character < 0x800 ? 1 : character < 0x10000 ? 2 : 3;
  text += static_cast<char>((0xFF80U >> continuations) | (character >> (6 * continuations)));
  for (int i = continuations - 1; i >= 0; --i) {
    text += static_cast<char>(0x80 | ((character >> (6 * i)) & 0x3F));
  }
}

bool is_valid_utf8(std::string_view text) {
  bool valid = true;
  for_each_character(text, [&](Utf8Character character) { valid = valid && character.valid; });
  return valid;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for_each_character(bytes, [&](Utf8Character character) { append_utf8(text, character.value); });
  return text;
}

std::string_view first_characters(std::string_view text, size_t count) {
  size_t end = 0;
  for (; count > 0 && end < text.size(); --count) {
    end += decode_utf8(text.substr(end)).size;
  }
  return text.substr(0, end);
}

std::string_view cut_at_boundary(std::string_view text, size_t max_bytes) {
  while (max_bytes > 0 && max_bytes < text.size() && is_continuation(text[max_bytes])) {
    --max_bytes;
  }
  return text.substr(0, max_bytes);
}

std::wstring to_wide(std::string_view text) {
  std::wstring wide;
  for_each_character(text, [&](Utf8Character character) {
    if (character.value < 0x10000) {
      wide += static_cast<wchar_t>(character.value);
    } else {
      wide += static_cast<wchar_t>(0xD800 + ((character.value - 0x10000) >> 10));
      wide += static_cast<wchar_t>(0xDC00 + (character.value & 0x3FF));
    }
  });
  return wide;
}

std::string from_wide(std::wstring_view text) {
  const auto unit = [&](size_t i) -> char32_t {
    return i < text.size() ? static_cast<char16_t>(text[i]) : 0;
  };
  std::string narrow;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t character = unit(i);
    if ((character & 0xFC00) == 0xD800 && (unit(i + 1) & 0xFC00) == 0xDC00) {
      character = 0x10000 + ((character & 0x3FF) << 10) + (unit(++i) & 0x3FF);
    } else if ((character & 0xF800) == 0xD800) {
      character = kReplacementCharacter;
    }
    append_utf8(narrow, character);
  }
  return narrow;
}

bool is_white_space(char32_t character) {
  constexpr std::u32string_view kOthers = U" \x85\xA0\x1680\x2028\x2029\x202F\x205F\x3000";
  return (character >= 0x09 && character <= 0x0D) || (character >= 0x2000 && character <= 0x200A) ||
         kOthers.find(character) != std::u32string_view::npos;
}

std::string_view trim_start(std::string_view text) {
  while (!text.empty()) {
    const Utf8Character first = decode_utf8(text);
    if (!is_white_space(first.value)) {
      break;
    }
    text.remove_prefix(first.size);
  }
  return text;
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty()) {
    const size_t start = cut_at_boundary(text, text.size() - 1).size();
    const Utf8Character last = decode_utf8(text.substr(start));
    if (!is_white_space(last.value) || start + last.size != text.size()) {
      break;
    }
    text.remove_suffix(last.size);
  }
  return text;
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (size_t end = 0; (end = text.find(separator)) != std::string_view::npos;) {
    pieces.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  pieces.push_back(text);
  return pieces;
}

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  while (!(text = trim_start(text)).empty()) {
    size_t end = 0;
    while (end < text.size()) {
      const Utf8Character character = decode_utf8(text.substr(end));
      if (is_white_space(character.value)) {
        break;
      }
      end += character.size;
    }
    words.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return words;
}

std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string text;
  for (const std::string& piece : pieces) {
    if (&piece != pieces.data()) {
      text += separator;
    }
    text += piece;
  }
  return text;
}

bool contains(std::string_view text, std::string_view piece) {
  return text.find(piece) != std::string_view::npos;
}

std::string to_lower_ascii(std::string_view text) {
  std::string result(text);
  std::ranges::transform(result, result.begin(), lower);
  return result;
}

std::string to_upper_ascii(std::string_view text) {
  std::string result(text);
  std::ranges::transform(result, result.begin(), upper);
  return result;
}

bool equals_ignoring_case(std::string_view left, std::string_view right) {
  return std::ranges::equal(left, right, {}, lower, lower);
}

std::string escape_controls(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for_each_character(text, [&](Utf8Character next) { append_escaped(escaped, next.value); });
  return escaped;
}

std::string quote(std::string_view text) {
  std::string quoted = "\"";
  for_each_character(text, [&](Utf8Character character) {
    if (character.value == '"' || character.value == '\\') {
      quoted += '\\';
    }
    append_escaped(quoted, character.value);
  });
  return quoted + '"';
}

}  // namespace murel
