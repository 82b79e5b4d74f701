// Decodes JPEG, PNG and WebP from untrusted bytes, and encodes JPEG. Any thread may call these.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "base/bytes.h"
#include "base/result.h"

namespace murel {

enum class ImageFormat { jpeg, png, webp };

// By the leading bytes.
std::optional<ImageFormat> detect_image_format(ByteView bytes);
std::string_view mime_type_of(ImageFormat format);

// Red, green, blue and alpha, a byte each, row by row from the top.
class RgbaImage {
 public:
  static constexpr size_t kPixelSize = 4;

  // Refuses more than 512 MiB. The pixels are left untouched, so a header that lies costs nothing.
  [[nodiscard]] static Result<RgbaImage> allocate(uint32_t width, uint32_t height);

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  size_t row_size() const { return width_ * kPixelSize; }
  uint8_t* row(size_t y) const { return pixels_.get() + y * row_size(); }
  std::span<uint8_t> bytes() const { return {pixels_.get(), height_ * row_size()}; }

  void flatten_onto_white();

 private:
  RgbaImage(uint32_t width, uint32_t height);

  uint32_t width_;
  uint32_t height_;
  std::unique_ptr<uint8_t[]> pixels_;
};

// As stored: no orientation or gamma is applied. Of an animation, the first frame.
[[nodiscard]] Result<RgbaImage> decode_image(ByteView bytes);
// Ignores alpha. The quality runs from 1 to 100.
[[nodiscard]] Result<Bytes> encode_jpeg(const RgbaImage& image, int quality);

}  // namespace murel
