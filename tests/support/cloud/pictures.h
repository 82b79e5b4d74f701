// Real image files of one colour, for tests that upload or download a picture.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace murel::test {

using Rgba = std::array<uint8_t, 4>;

inline constexpr Rgba kRed{255, 0, 0, 255};

std::string png_picture(uint32_t width = 16, uint32_t height = 8, Rgba colour = kRed);
std::string webp_picture(uint32_t width = 16, uint32_t height = 8, Rgba colour = kRed);

}  // namespace murel::test
