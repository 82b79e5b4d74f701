// Byte buffers, their views, little-endian fields, and the hexadecimal and Base64 text forms.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace murel {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline ByteView bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline std::string_view text_of(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The caller has checked that the field lies inside `bytes`.
template <std::integral T>
constexpr T read_le(ByteView bytes, size_t offset = 0) {
  uint64_t value = 0;
  for (size_t i = 0; i < sizeof(T); ++i) {
    value |= uint64_t{bytes[offset + i]} << (8 * i);
  }
  return static_cast<T>(value);
}

template <std::integral T>
constexpr void write_le(std::span<uint8_t> bytes, size_t offset, T value) {
  for (size_t i = 0; i < sizeof(T); ++i) {
    bytes[offset + i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
  }
}

template <std::integral T>
void append_le(Bytes& bytes, T value) {
  bytes.resize(bytes.size() + sizeof(T));
  write_le(bytes, bytes.size() - sizeof(T), value);
}

void append(Bytes& bytes, ByteView more);

// Lower case.
std::string to_hex(ByteView bytes);
std::optional<Bytes> from_hex(std::string_view text);

enum class Base64 {
  standard,  // "+" and "/", padded with "="
  url_safe,  // "-" and "_", not padded
};

std::string to_base64(ByteView bytes, Base64 form = Base64::standard);
// Accepts only the text that to_base64 would have written.
std::optional<Bytes> from_base64(std::string_view text, Base64 form = Base64::standard);

// For secrets: the time taken depends on the lengths only.
bool constant_time_equal(std::string_view left, std::string_view right);

}  // namespace murel
