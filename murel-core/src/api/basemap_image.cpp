#include "core/api/basemap_image.h"

#include "base/crypto.h"
#include "base/text.h"

namespace murel {
namespace {

constexpr size_t kMaxUploadSize = size_t{8} * 1024 * 1024;
constexpr std::array kJpegQualities{82, 76, 68, 60};

std::string jpeg_name(std::string_view file_name) {
  std::string_view stem = trim(file_name);
  stem.remove_prefix(stem.find_last_of("\\/") + 1);
  stem = trim(stem.substr(0, stem.rfind('.')));
  return fmt::format("{}.jpg", stem.empty() ? "basemap" : stem);
}

BaseMapCheck described(Bytes bytes, std::string file_name, ImageFormat format,
                       const RgbaImage& image) {
  std::string digest = sha256_hex(bytes);
  return {std::move(bytes),  std::move(file_name),
          std::move(digest), std::string(mime_type_of(format)),
          image.width(),     image.height()};
}

std::optional<ImageFormat> basemap_format_for_name(std::string_view file_name) {
  const std::string name = to_lower_ascii(file_name);
  if (name.ends_with(".jpg") || name.ends_with(".jpeg")) {
    return ImageFormat::jpeg;
  }
  if (name.ends_with(".png")) {
    return ImageFormat::png;
  }
  return name.ends_with(".webp") ? std::optional(ImageFormat::webp) : std::nullopt;
}

}  // namespace

ApiResult<BaseMapCheck> basemap_image_inspect(ByteView bytes, std::string_view file_name,
                                              std::string_view source) {
  if (bytes.empty()) {
    return api_failure("basemap_empty_file");
  }
  const std::optional<ImageFormat> named_format = basemap_format_for_name(file_name);
  if (!named_format) {
    return api_failure("basemap_unsupported_type");
  }
  Result<RgbaImage> image = decode_image(bytes);
  if (!image) {
    return api_failure("basemap_unreadable_image", image.error());
  }

  if (source == "guide_generated" && named_format == ImageFormat::webp) {
    if (bytes.size() > kMaxUploadSize) {
      return api_failure("basemap_too_large");
    }
    return described({bytes.begin(), bytes.end()}, std::string(file_name), ImageFormat::webp,
                     *image);
  }
  image->flatten_onto_white();
  for (const int quality : kJpegQualities) {
    Result<Bytes> jpeg = encode_jpeg(*image, quality);
    if (!jpeg) {
      return api_failure("basemap_unreadable_image", jpeg.error());
    }
    if (jpeg->size() <= kMaxUploadSize) {
      return described(std::move(*jpeg), jpeg_name(file_name), ImageFormat::jpeg, *image);
    }
  }
  return api_failure("basemap_too_large");
}

}  // namespace murel
