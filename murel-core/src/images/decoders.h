// One decoder for each format, each beside its library.
#pragma once

#include "core/images.h"

namespace murel {

[[nodiscard]] Result<RgbaImage> decode_jpeg(ByteView bytes);
[[nodiscard]] Result<RgbaImage> decode_png(ByteView bytes);
[[nodiscard]] Result<RgbaImage> decode_webp(ByteView bytes);

}  // namespace murel
