// Any file that a phone uploads is refused, or becomes a JPEG of the size that is reported.
#include "core/api/basemap_image.h"
#include "fuzz/target.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace murel;
  if (const ApiResult<BaseMapCheck> check =
          basemap_image_inspect({data, size}, "a.png", "mobile_qr")) {
    const Result<RgbaImage> stored = decode_image(check->bytes);
    fuzz::require(stored && stored->width() == check->width && stored->height() == check->height,
                  "what is uploaded is the picture that is described");
  }
  return 0;
}
