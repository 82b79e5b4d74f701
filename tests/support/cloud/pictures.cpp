#include "tests/support/cloud/pictures.h"

#include <png.h>
#include <webp/encode.h>

#include <vector>

namespace murel::test {

std::string png_picture(uint32_t width, uint32_t height, Rgba colour) {
  const std::vector<Rgba> pixels(size_t{width} * height, colour);
  png_image image{
      .version = PNG_IMAGE_VERSION, .width = width, .height = height, .format = PNG_FORMAT_RGBA};
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  std::string file(size, '\0');
  png_image_write_to_memory(&image, file.data(), &size, 0, pixels.data(), 0, nullptr);
  file.resize(size);
  return file;
}

std::string webp_picture(uint32_t width, uint32_t height, Rgba colour) {
  const std::vector<Rgba> pixels(size_t{width} * height, colour);
  uint8_t* bytes = nullptr;
  const size_t size = WebPEncodeLosslessRGBA(reinterpret_cast<const uint8_t*>(pixels.data()),
                                             static_cast<int>(width), static_cast<int>(height),
                                             static_cast<int>(width * sizeof colour), &bytes);
  std::string file(bytes, bytes + size);
  WebPFree(bytes);
  return file;
}

}  // namespace murel::test
