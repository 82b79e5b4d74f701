#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>

#include "images/decoders.h"

namespace murel {
namespace {

bool decode_still(ByteView bytes, const RgbaImage& image) {
  return WebPDecodeRGBAInto(bytes.data(), bytes.size(), image.row(0), image.bytes().size(),
                            static_cast<int>(image.row_size())) != nullptr;
}

bool decode_first_frame(ByteView bytes, const RgbaImage& image) {
  const WebPData data{bytes.data(), bytes.size()};
  const std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> decoder(
      WebPAnimDecoderNew(&data, nullptr), WebPAnimDecoderDelete);
  WebPAnimInfo info{};
  uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (WebPAnimDecoderGetInfo(decoder.get(), &info) == 0 || info.canvas_width != image.width() ||
      info.canvas_height != image.height() ||
      WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) == 0) {
    return false;
  }
  std::copy_n(canvas, image.bytes().size(), image.row(0));
  return true;
}

}  // namespace

Result<RgbaImage> decode_webp(ByteView bytes) {
  WebPBitstreamFeatures features{};
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) {
    return fail("damaged WebP header");
  }
  Result<RgbaImage> image = RgbaImage::allocate(features.width, features.height);
  MUREL_TRY(image);
  const auto decode = features.has_animation != 0 ? decode_first_frame : decode_still;
  if (!decode(bytes, *image)) {
    return fail("damaged WebP data");
  }
  return image;
}

}  // namespace murel
