#include <utility>

#include "images/decoders.h"

namespace murel {

std::optional<ImageFormat> detect_image_format(ByteView bytes) {
  const std::string_view start = text_of(bytes);
  if (start.starts_with("\xFF\xD8\xFF")) {
    return ImageFormat::jpeg;
  }
  if (start.starts_with("\x89PNG\r\n\x1A\n")) {
    return ImageFormat::png;
  }
  if (start.size() >= 12 && start.starts_with("RIFF") && start.substr(8, 4) == "WEBP") {
    return ImageFormat::webp;
  }
  return std::nullopt;
}

std::string_view mime_type_of(ImageFormat format) {
  switch (format) {
    case ImageFormat::png: return "image/png";
    case ImageFormat::webp: return "image/webp";
    case ImageFormat::jpeg: break;
  }
  return "image/jpeg";
}

RgbaImage::RgbaImage(uint32_t width, uint32_t height)
    : width_(width),
      height_(height),
      pixels_(std::make_unique_for_overwrite<uint8_t[]>(height * row_size())) {}

Result<RgbaImage> RgbaImage::allocate(uint32_t width, uint32_t height) {
  constexpr uint64_t kMaxPixels = uint64_t{512} * 1024 * 1024 / kPixelSize;
  if (uint64_t{width} * height > kMaxPixels) {
    return fail("an image of {} x {} pixels needs more than 512 MiB", width, height);
  }
  return RgbaImage(width, height);
}

void RgbaImage::flatten_onto_white() {
  const std::span<uint8_t> all = bytes();
  for (size_t at = 0; at < all.size(); at += kPixelSize) {
    const int alpha = std::exchange(all[at + 3], uint8_t{255});
    if (alpha == 255) {
      continue;
    }
    for (uint8_t& channel : all.subspan(at, 3)) {
      channel = static_cast<uint8_t>((channel * alpha + 255 * (255 - alpha)) / 255);
    }
  }
}

Result<RgbaImage> decode_image(ByteView bytes) {
  const std::optional<ImageFormat> format = detect_image_format(bytes);
  if (!format) {
    return fail("not a JPEG, PNG or WebP image");
  }
  switch (*format) {
    case ImageFormat::png: return decode_png(bytes);
    case ImageFormat::webp: return decode_webp(bytes);
    case ImageFormat::jpeg: break;
  }
  return decode_jpeg(bytes);
}

}  // namespace murel
