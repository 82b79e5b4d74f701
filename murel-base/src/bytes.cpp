#include "base/bytes.h"

#include "base/numbers.h"

namespace murel {
namespace {

std::string_view alphabet_of(Base64 form) {
  return form == Base64::standard
             ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
             : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
}

}  // namespace

void append(Bytes& bytes, ByteView more) { bytes.insert(bytes.end(), more.begin(), more.end()); }

std::string to_hex(ByteView bytes) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string text;
  for (const uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

std::optional<Bytes> from_hex(std::string_view text) {
  Bytes bytes;
  for (; text.size() >= 2; text.remove_prefix(2)) {
    const std::optional<uint8_t> byte = parse_integer<uint8_t>(text.substr(0, 2), 16);
    if (!byte || text[0] == '+') {
      return std::nullopt;
    }
    bytes.push_back(*byte);
  }
  return text.empty() ? std::optional(bytes) : std::nullopt;
}

std::string to_base64(ByteView bytes, Base64 form) {
  const std::string_view alphabet = alphabet_of(form);
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  uint32_t pending = 0;
  int bits = 0;
  for (const uint8_t byte : bytes) {
    pending = (pending << 8) | byte;
    for (bits += 8; bits >= 6; bits -= 6) {
      text += alphabet[(pending >> (bits - 6)) & 0x3F];
    }
  }
  if (bits > 0) {
    text += alphabet[(pending << (6 - bits)) & 0x3F];
  }
  while (form == Base64::standard && text.size() % 4 != 0) {
    text += '=';
  }
  return text;
}

std::optional<Bytes> from_base64(std::string_view text, Base64 form) {
  const std::string_view alphabet = alphabet_of(form);
  Bytes bytes;
  uint32_t pending = 0;
  int bits = 0;
  for (const char digit : text) {
    const size_t value = alphabet.find(digit);
    if (value == std::string_view::npos) {
      break;
    }
    pending = (pending << 6) | static_cast<uint32_t>(value);
    if (bits += 6; bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<uint8_t>(pending >> bits));
    }
  }
  // One comparison rejects foreign characters, wrong padding and stray trailing bits alike.
  if (to_base64(bytes, form) != text) {
    return std::nullopt;
  }
  return bytes;
}

bool constant_time_equal(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) {
    return false;
  }
  // Volatile, so that the optimiser cannot leave the loop at the first difference.
  volatile int difference = 0;
  for (size_t i = 0; i < left.size(); ++i) {
    difference = difference | (left[i] ^ right[i]);
  }
  return difference == 0;
}

}  // namespace murel
